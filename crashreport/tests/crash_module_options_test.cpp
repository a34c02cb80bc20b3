/*
 * Checks the options object against its stored form: defaults, a round trip, the exact bytes of
 * the current record, damaged input and records of two older versions. Options are set in memory,
 * turned into bytes by saved() and loaded through an OptionsReader, or an OptionsWriter builds the
 * record by hand so that the reader is tested on its own. The later tests cover state shared
 * between objects, namely published changes and the current options that drive the freeze
 * watchdog, and then how the log file's name is derived.
 */
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/settings_files.h"
#include "crashreport/core/system_services.h"
#include "crashreport/tests/core_test_files.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace crashtrap {
namespace {

using R = TCrashOptionsRecord;

std::string selfPath()
{
    char path[4096] = {};
    // readlink writes no final zero and returns the length, or -1 on failure, which becomes an
    // empty path here.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string saved(const TCrashModuleOptions &options)
{
    // Gives the record in the current version's form, used both for comparing bytes and as input
    // to damage.
    OptionsWriter out;
    options.SaveToStream(out);
    return out.data();
}

TEST(CrashModuleOptions, Defaults)
{
    TCrashModuleOptions options("");
    const R &v = options.Values();
    EXPECT_EQ(v.HandlingSwitch, 1);
    EXPECT_EQ(v.LogOptions, 0x30);
    EXPECT_EQ(v.FreezeTimeout, 60);
    EXPECT_EQ(v.SmtpPort, 25);
    EXPECT_EQ(v.TerminateOperation, 2);
    EXPECT_EQ(v.ErrorsToSave, 32);
    EXPECT_EQ(v.ErrorsBeforeTerminate, 3);
    // All 48 bits set; the record keeps this field in six bytes.
    EXPECT_EQ(v.ShowOptions, 0xFFFFFFFFFFFFu);
    EXPECT_EQ(v.SendOptions, 0x51);
    EXPECT_EQ(v.DialogOptions, 399);
    EXPECT_EQ(v.CallStackOptions, 0x0F);
    EXPECT_EQ(v.BehaviourOptions, 0x58);
    EXPECT_EQ(v.LeakOptions, 0x1E);
    EXPECT_EQ(v.AutoCrashCount, 10);
    EXPECT_EQ(v.DialogType, 2);
    EXPECT_EQ(v.ProxyPort, 8080);
    EXPECT_EQ(v.TextsLanguage, "English");
    EXPECT_EQ(v.MessageTexts[156], "The application seems to be frozen.");
    EXPECT_NE(v.HtmlLayout.find("<%HTML_TAG%>"), std::string::npos);
    EXPECT_TRUE(options.Active());
    // The record opens with the seven switches and the freeze time-out, little-endian.
    EXPECT_EQ(saved(options).substr(0, 11), std::string("\x00\x01\x30\x00\x01\x00\x00\x3C\x00\x00\x00", 11));
}

TEST(CrashModuleOptions, ErrorsToSaveZeroStoresOne)
{
    TCrashModuleOptions options("");
    options.Set(&R::ErrorsToSave, 0);
    EXPECT_EQ(options.Values().ErrorsToSave, 1);
    // The lower limit of one applies to the number of saved errors alone; here zero is kept as it
    // is.
    options.Set(&R::ErrorsBeforeTerminate, 0);
    EXPECT_EQ(options.Values().ErrorsBeforeTerminate, 0);
}

TEST(CrashModuleOptions, RoundTripRestoresEveryFieldButActiveAndReproduceText)
{
    TCrashModuleOptions options("");
    options.Set(&R::LogSwitch, std::uint8_t(1));
    options.Set(&R::FreezeTimeout, 17);
    options.Set(&R::SmtpHost, "mail.example.org");
    // Longer than 255 characters, so a length kept in a single byte would not do.
    options.Set(&R::SmtpPassword, std::string(300, 'p'));
    options.Set(&R::ShowOptions, std::uint64_t(0xA5A5A5A5A5A5));
    options.Set(&R::SendOptions, std::uint16_t(0x3FF));
    options.Set(&R::DialogOptions, std::uint16_t(0x1234));
    options.Set(&R::BehaviourOptions, std::uint16_t(0x1FF));
    // A negative value shows that the sign survives the four stored bytes.
    options.Set(&R::WebPort, -5);
    options.Set(&R::ZipPassword, "zip");
    options.Set(&R::TrackerTrialId, "trial");
    options.Set(&R::TextsLanguage, "Deutsch");
    // The final line break must come back, since it is not the only one in the text.
    options.Set(&R::EmailMessage, "line 1\r\nline 2\r\n");
    options.SetMessageText(3, "Fehler \xE2\x82\xAC");
    options.Filters().Add({1, "EAccessViolation", "Sorry: %ComputerName%", 1, 3, 2, 1});
    options.Filters().Add({0, "EAbort", "", 0, 0, 0, 0});
    options.SetActive(false);
    options.SetReproduceText("steps");

    const std::string bytes = saved(options);
    TCrashModuleOptions loaded("");
    OptionsReader in(bytes);
    loaded.LoadFromStream(in);
    // Loading has to use up exactly what saving wrote; a field missing on either side would leave
    // bytes over or run short.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(loaded.Values(), options.Values());
    EXPECT_EQ(loaded.Filters().Items(), options.Filters().Items());
    // The source was switched off and had a reproduce text. Neither is in the record, so the
    // loaded object keeps its own values.
    EXPECT_TRUE(loaded.Active());
    EXPECT_EQ(loaded.ReproduceText(), "");
    // Saving the loaded object again catches a difference that the comparisons of fields could
    // miss.
    EXPECT_EQ(saved(loaded), bytes);
}

// Every field set to a value of its own, written in the order and widths of the record's field table by
// a writer that knows nothing of the options class.
TEST(CrashModuleOptions, CurrentRecordFollowsTheFieldTable)
{
    TCrashModuleOptions o("");
    int n = 0;
    // Gives t1, t2 and so on, so that two swapped texts show up in the comparison.
    auto text = [&n] { return "t" + std::to_string(++n); };
    // From here every byte of every number differs from the others, so a swapped field, a wrong
    // width or a reversed byte order changes the result.
    o.Set(&R::LogSwitch, 0x11);
    o.Set(&R::HandlingSwitch, 0x12);
    o.Set(&R::LogOptions, 0x13);
    o.Set(&R::AppendSwitch, 0x14);
    o.Set(&R::SaveLogFile, 0x15);
    o.Set(&R::ForegroundTab, 0x16);
    o.Set(&R::FreezeDetection, 0x17);
    o.Set(&R::FreezeTimeout, 0x18191A1B);
    std::vector<std::string> t;
    for (int i = 0; i < 28; ++i)
        t.push_back(text());
    o.Set(&R::SmtpSender, t[0]);
    o.Set(&R::SmtpHost, t[1]);
    o.Set(&R::SmtpPort, 0x2122);
    o.Set(&R::SmtpUser, t[2]);
    o.Set(&R::SmtpPassword, t[3]);
    o.Set(&R::TerminateOperation, 0x23);
    o.Set(&R::ErrorsToSave, 0x24252627);
    o.Set(&R::ErrorsBeforeTerminate, 0x28292A2B);
    o.Set(&R::EmailAddresses, t[4]);
    o.Set(&R::EmailSubject, t[5]);
    o.Set(&R::EmailSendMode, 0x2C);
    o.Set(&R::ShowOptions, 0x313233343536ull);
    o.Set(&R::OutputPath, t[6]);
    o.Set(&R::WebSendMode, 0x37);
    o.Set(&R::WebLocation, t[7]);
    o.Set(&R::WebUser, t[8]);
    o.Set(&R::WebPassword, t[9]);
    o.Set(&R::WebPort, 0x38393A3B);
    o.Set(&R::AttachedFiles, t[10]);
    o.Set(&R::SendOptions, 0x3C3D);
    o.Set(&R::DialogOptions, 0x3E3F);
    o.Set(&R::AutoCloseSeconds, 0x40414243);
    o.Set(&R::SupportLocation, t[11]);
    o.Set(&R::HtmlLayout, t[12]);
    o.Set(&R::CallStackOptions, 0x44);
    o.Set(&R::BehaviourOptions, 0x4546);
    o.Set(&R::LeakOptions, 0x47);
    o.Set(&R::AutoCrashOperation, 0x48);
    o.Set(&R::AutoCrashCount, 0x494A4B4C);
    o.Set(&R::AutoCrashMinutes, 0x4D4E4F50);
    o.Set(&R::BuildOptions, 0x51);
    o.Set(&R::DialogType, 0x52);
    o.Set(&R::ProxyLocation, t[13]);
    o.Set(&R::ProxyUser, t[14]);
    o.Set(&R::ProxyPassword, t[15]);
    o.Set(&R::ProxyPort, 0x5354);
    o.Set(&R::TrackerUser, t[16]);
    o.Set(&R::TrackerPassword, t[17]);
    o.Set(&R::TrackerAssignTo, t[18]);
    o.Set(&R::TrackerProject, t[19]);
    o.Set(&R::TrackerCategory, t[20]);
    o.Set(&R::TrackerTrialId, t[21]);
    o.Set(&R::ZipPassword, t[22]);
    o.Filters().Add({0x55, t[23], t[24], 0x56, 0x57, 0x58, 0x59});
    o.Set(&R::EmailMessage, t[25]);
    for (int i = 0; i < kMessageCount; ++i)
        o.SetMessageText(i, "m" + std::to_string(i));
    o.Set(&R::TextsLanguage, t[26]);

    std::string expected;
    // Lowest byte first: 0x2122 in two bytes is written as 22 21.
    auto bytes = [&expected](std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            expected += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // A four-byte length, then each byte combined with 0xA7 by exclusive or. The text "t1" becomes
    // 02 00 00 00 D3 96.
    auto scrambled = [&expected, &bytes](const std::string &v) {
        bytes(v.size(), 4);
        for (char c : v)
            expected += static_cast<char>(c ^ 0xA7);
    };
    for (int b = 0x11; b <= 0x17; ++b)
        bytes(static_cast<std::uint64_t>(b), 1);
    bytes(0x18191A1B, 4);
    scrambled(t[0]);
    scrambled(t[1]);
    bytes(0x2122, 2);
    scrambled(t[2]);
    scrambled(t[3]);
    bytes(0x23, 1);
    bytes(0x24252627, 4);
    bytes(0x28292A2B, 4);
    scrambled(t[4]);
    scrambled(t[5]);
    bytes(0x2C, 1);
    // A 48-bit value in six bytes, not eight; with the wrong width everything after it would
    // shift.
    bytes(0x313233343536ull, 6);
    scrambled(t[6]);
    bytes(0x37, 1);
    scrambled(t[7]);
    scrambled(t[8]);
    scrambled(t[9]);
    bytes(0x38393A3B, 4);
    scrambled(t[10]);
    bytes(0x3C3D, 2);
    bytes(0x3E3F, 2);
    bytes(0x40414243, 4);
    scrambled(t[11]);
    scrambled(t[12]);
    bytes(0x44, 1);
    bytes(0x4546, 2);
    bytes(0x47, 1);
    bytes(0x48, 1);
    bytes(0x494A4B4C, 4);
    bytes(0x4D4E4F50, 4);
    bytes(0x51, 1);
    bytes(0x52, 1);
    scrambled(t[13]);
    scrambled(t[14]);
    scrambled(t[15]);
    bytes(0x5354, 2);
    // Seven texts in a row: the six tracker fields and then the ZIP password.
    for (int i = 16; i <= 22; ++i)
        scrambled(t[static_cast<std::size_t>(i)]);
    bytes(1, 4); // one filter
    bytes(0x55, 1);
    scrambled(t[23]);
    scrambled(t[24]);
    // The filter's last four one-byte fields, 0x56 to 0x59, written in one go; the lowest byte
    // comes first, so they land in that order.
    bytes(0x59585756, 4);
    scrambled(t[25]);
    // No count stands before the message texts, so reader and writer must agree on kMessageCount.
    for (int i = 0; i < kMessageCount; ++i)
        scrambled("m" + std::to_string(i));
    scrambled(t[26]);
    EXPECT_EQ(saved(o), expected);
}

TEST(CrashModuleOptions, TextsAreScrambledAndLoseOnlyALoneFinalLineBreak)
{
    OptionsWriter out;
    out.text("abc\r\n");
    // With a second break inside the text the final one counts as content and stays, unlike in the
    // line above.
    out.text("a\r\nb\r\n");
    // The length is 3 and not 5: the break is dropped when writing, not when reading.
    EXPECT_EQ(out.data().substr(0, 4), std::string("\x03\x00\x00\x00", 4));
    EXPECT_EQ(out.data().find("abc"), std::string::npos);
    OptionsReader in(out.data());
    EXPECT_EQ(in.text(), "abc");
    EXPECT_EQ(in.text(), "a\r\nb\r\n");
}

TEST(CrashModuleOptions, DamagedRecordsThrowAndChangeNothing)
{
    TCrashModuleOptions source("");
    source.Set(&R::SmtpHost, "host");
    const std::string bytes = saved(source);
    std::string hugeText = bytes;
    // Offset 11 follows the seven one-byte switches and the four-byte time-out. The new length is
    // 0x7FFFFFFF, far more than the data holds, and must be refused as a read error.
    hugeText.replace(11, 4, std::string("\xFF\xFF\xFF\x7F", 4)); // the SMTP sender's length
    // Ten bytes end inside the time-out, one short of its four; the next case lacks just the last
    // byte of the whole record.
    const std::string cases[] = {"", bytes.substr(0, 10), bytes.substr(0, bytes.size() - 1), hugeText,
                                 std::string(5000, '\xFF')};
    for (const std::string &data : cases) {
        TCrashModuleOptions options("");
        OptionsReader in(data);
        EXPECT_THROW(options.LoadFromStream(in), EReadError) << data.size();
        // Some of these records fail after many good fields. None of those may stay behind, so a
        // failed load leaves the defaults in place.
        EXPECT_EQ(options.Values(), TCrashOptionsRecord {});
    }
}

TEST(CrashModuleOptions, AssignCopiesAndRefusesNil)
{
    TCrashModuleOptions a(""), b("");
    a.Set(&R::WebLocation, "http://127.0.0.1/");
    a.Filters().Add({});
    b.Assign(&a);
    EXPECT_EQ(b.Values(), a.Values());
    EXPECT_EQ(b.Filters().Count(), 1);
    // Assigning an object to itself must not empty its filter list before copying from it.
    b.Assign(&b);
    EXPECT_EQ(b.Filters().Count(), 1);
    // Caught by hand because the message is checked as well; FAIL covers the case that nothing is
    // thrown.
    try {
        b.Assign(nullptr);
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "Impossible to assign nil as TCrashModuleOptions.");
    }
}

TEST(CrashModuleOptions, MessageTextsExpandVariables)
{
    TCrashModuleOptions options("");
    ::setenv("CT_PRODUCT", "Ferlio", 1);
    options.SetMessageText(0, "%CT_PRODUCT% info");
    EXPECT_EQ(options.GetMessageText(0), "Ferlio info");
    // An index without a text gives an empty string and no error.
    EXPECT_EQ(options.GetMessageText(158), "");
    ::unsetenv("CT_PRODUCT");
}

// A test-side writer for records of older versions: the fields of version 421, in stream order.
std::string version421Record()
{
    OptionsWriter w;
    w.u8(1);      // log switch
    w.u8(1);      // handling switch
    w.u8(0x30);   // log options
    w.u8(1);      // dialog byte, inverted below 450: 1 sets dialog type 0
    w.u8(0);      // append switch
    w.u8(1);      // save log file
    w.u8(3);      // foreground tab 3 becomes 5
    w.u8(1);      // dialog option 0x40 on
    w.u8(1);      // freeze detection
    w.i32(60000); // freeze time-out in milliseconds
    // The freeze text has a field of its own in this version and ends up as message text 156.
    w.text("Frozen!");
    w.text("smtp.example.org"); // SMTP host
    w.text("user");
    w.text("password");
    w.u8(1);  // terminate-button operation
    w.u8(0);  // terminate byte: 0 sets the operation to 0
    w.i32(0); // errors to save: 0 stores 1
    w.i32(3); // errors before terminate
    w.text("a@example.org");
    w.text("subject");
    w.u8(1);   // send mode, becomes 2 with an SMTP host
    w.i32(-1); // old show options
    // The expected show options lack bits 0 and 2, which are the positions of the zeros in this
    // text.
    w.text("0101");
    w.text("/var/log/ct");
    w.i32(1); // one filter without kind and trailing bytes
    w.text("EMine");
    w.text("Custom text");
    w.text("e-mail body");
    w.text("Info!"); // message text 0; the rest of the record is missing
    return w.data();
}

TEST(CrashModuleOptions, OlderRecordVersion421)
{
    const std::string bytes = version421Record();
    OptionsReader in(bytes);
    TCrashModuleOptions options("");
    options.LoadFromStream(in, 421);
    const R &v = options.Values();
    EXPECT_EQ(v.DialogType, 0);
    EXPECT_EQ(v.ForegroundTab, 5);
    EXPECT_EQ(v.DialogOptions, 399 | 0x40);
    EXPECT_EQ(v.FreezeDetection, 1);
    EXPECT_EQ(v.FreezeTimeout, 60);
    EXPECT_EQ(v.MessageTexts[156], "Frozen!");
    // This version has no field for the sender, or for the SMTP port below, so both keep their
    // defaults.
    EXPECT_EQ(v.SmtpSender, TCrashOptionsRecord {}.SmtpSender);
    EXPECT_EQ(v.SmtpHost, "smtp.example.org");
    EXPECT_EQ(v.SmtpPort, 25);
    EXPECT_EQ(v.SmtpUser, "user");
    EXPECT_EQ(v.TerminateOperation, 0);
    EXPECT_EQ(v.ErrorsToSave, 1);
    EXPECT_EQ(v.EmailSendMode, 2);
    // The old value -1 widens to all 48 bits before bits 0 and 2, together 0x5, are taken out.
    EXPECT_EQ(v.ShowOptions, 0xFFFFFFFFFFFFu & ~0x5ull);
    EXPECT_EQ(v.OutputPath, "/var/log/ct");
    EXPECT_EQ(v.CallStackOptions, 0x0F); // not stored below 500
    ASSERT_EQ(options.Filters().Count(), 1);
    // The kind and the trailing bytes that the record lacks are filled in as 1 and 2, 2, 0, 0.
    EXPECT_EQ(options.Filters()[0], (TCrashExceptionFilter {1, "EMine", "Custom text", 2, 2, 0, 0}));
    EXPECT_EQ(v.EmailMessage, "e-mail body");
    EXPECT_EQ(v.MessageTexts[0], "Info!");
    // The record ends after text 0, and the remaining texts keep their defaults. For an old
    // version such an early end is accepted, while a current record cut short throws.
    EXPECT_EQ(v.MessageTexts[1], "Question.");
}

// Version 5000: web fields present, one-byte dialog and behaviour options, no proxy or tracker fields.
TEST(CrashModuleOptions, OlderRecordVersion5000)
{
    OptionsWriter w;
    // The same seven switches that open the current record, with no dialog byte between them as in
    // version 421. The tab number 3 is still translated to 5.
    for (std::uint8_t b : {0, 1, 0x30, 0, 1, 3, 0}) // log ... freeze detection
        w.u8(b);
    w.i32(30);
    w.text(""); // no freeze text: text 156 keeps its default
    w.text("sender@example.org");
    w.text("");
    w.u16(587);
    w.text("");
    w.text("");
    w.u8(1);
    w.u8(1);
    w.i32(5);
    w.i32(3);
    w.text("");
    w.text("");
    w.u8(0);
    w.u48(0x1234);
    w.text("");
    w.u8(3); // web send mode
    w.text("ftp://127.0.0.1/");
    w.text("");
    w.text("");
    w.i32(21);
    w.text("");
    w.u16(0x251); // send options: 0x200 is cleared
    w.u8(0x0F);   // dialog options, one byte
    w.i32(9);
    w.text("");
    w.text("<html/>");
    w.u8(0x01); // call-stack options: 0x10 is set
    w.u8(0x48); // behaviour options, one byte
    w.u8(1);
    w.i32(4);
    w.i32(2);
    w.i32(1);
    w.text("EAbort");
    w.text("");
    w.text("body");
    // Texts 0 to 67 keep their numbers and the later ones move down by one: the entry at 69 is
    // "T68", and the last one is "T157" for index 157.
    for (int i = 0; i <= kMessageCount; ++i) // one obsolete text before index 68
        w.text(i == 68 ? "obsolete" : "T" + std::to_string(i > 68 ? i - 1 : i));
    const std::string bytes = w.data();
    OptionsReader in(bytes);
    TCrashModuleOptions options("");
    options.LoadFromStream(in, 5000);
    // The obsolete text has to be read and dropped, otherwise one text would be left over here.
    EXPECT_TRUE(in.atEnd());
    const R &v = options.Values();
    EXPECT_EQ(v.ForegroundTab, 5);
    EXPECT_EQ(v.SmtpPort, 587);
    // The separate freeze text was empty, so the value comes from the list of message texts.
    EXPECT_EQ(v.MessageTexts[156], "T156");
    EXPECT_EQ(v.ShowOptions, 0x1234u);
    EXPECT_EQ(v.WebSendMode, 3);
    EXPECT_EQ(v.WebPort, 21);
    // 0x251 without 0x200 leaves 0x51.
    EXPECT_EQ(v.SendOptions, 0x51);
    EXPECT_EQ(v.DialogOptions, 0x0F);
    // The stored 0x01 with 0x10 added gives 0x11.
    EXPECT_EQ(v.CallStackOptions, 0x11);
    EXPECT_EQ(v.BehaviourOptions, 0x48);
    // Not part of this version's record, so the default stays, as it does for the dialog type, the
    // proxy port and the language below.
    EXPECT_EQ(v.LeakOptions, 0x1E);
    EXPECT_EQ(v.AutoCrashMinutes, 2);
    EXPECT_EQ(v.DialogType, 2);
    EXPECT_EQ(v.ProxyPort, 8080);
    EXPECT_EQ(v.TextsLanguage, "English");
    // With an empty text the fifth value becomes 0, where version 421's filter with a text got 2.
    EXPECT_EQ(options.Filters()[0], (TCrashExceptionFilter {1, "EAbort", "", 2, 0, 0, 0}));
    EXPECT_EQ(v.MessageTexts[67], "T67");
    EXPECT_EQ(v.MessageTexts[68], "T68");
    EXPECT_EQ(v.MessageTexts[157], "T157");
}

TEST(CrashModuleOptions, ChangesArePublishedAndReloadedOnlyForThisExecutable)
{
    const std::string module = selfPath();
    // Writer and reader are separate objects for the same module, so a value can pass between them
    // only by being published and reloaded.
    TCrashModuleOptionsEx writer(module), reader(module), foreign("/usr/bin/other");
    EXPECT_TRUE(writer.IsOwnModule());
    EXPECT_FALSE(foreign.IsOwnModule());
    writer.Set(&R::SupportLocation, "https://support.example.org/");
    reader.ReloadNotification();
    EXPECT_EQ(reader.Values().SupportLocation, "https://support.example.org/");

    // Inside an update nothing is published until its end.
    writer.BeginUpdate();
    // The writer already holds the new value, but the reader must go on seeing the one published
    // before the update began.
    writer.Set(&R::SupportLocation, "later");
    reader.ReloadNotification();
    EXPECT_EQ(reader.Values().SupportLocation, "https://support.example.org/");
    writer.EndUpdate();
    reader.ReloadNotification();
    EXPECT_EQ(reader.Values().SupportLocation, "later");

    foreign.Set(&R::SupportLocation, "foreign");
    TCrashModuleOptionsEx foreignReader("/usr/bin/other");
    foreignReader.ReloadNotification();
    // The foreign writer's change was kept to itself, so a second object for that module still has
    // the empty default after reloading.
    EXPECT_EQ(foreignReader.Values().SupportLocation, "");
}

TEST(CrashModuleOptions, CurrentOptionsSwitchTheFreezeWatchdog)
{
    std::vector<bool> calls;
    TCrashModuleOptionsEx::SetFreezeWatchdogSwitch([&](bool run) { calls.push_back(run); });
    TCrashModuleOptionsEx current(""), other("");
    TCrashModuleOptionsEx::SetCurrent(&current);
    // Not the current options, so the watchdog's switch must not be called for this object.
    other.SetFreezeActivate(true);
    current.SetFreezeActivate(true);
    current.SetFreezeActivate(true); // no change
    // Switching the options off also stops the watchdog, although the freeze setting itself is
    // untouched.
    current.SetActive(false);
    // Four setter calls, two switches: the first came from other options and the third changed
    // nothing.
    EXPECT_EQ(calls, (std::vector<bool> {true, false}));
    // The current options and the list that the switch writes to are locals of this test, so both
    // links have to be cut before it returns.
    TCrashModuleOptionsEx::SetCurrent(nullptr);
    TCrashModuleOptionsEx::SetFreezeWatchdogSwitch(nullptr);
}

class LogFileNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The final slash lets the cases append relative paths directly.
        root_ = dir_.path().toStdString() + "/";
    }
    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(LogFileNameTest, Cases)
{
    TCrashModuleOptions options(root_ + "bin/Ferlio");
    // Without an output path the log lies beside the module and takes its name with the ending
    // .elf, added here and put in place of .so in the next line.
    EXPECT_EQ(options.LogFileName(), root_ + "bin/Ferlio.elf");
    EXPECT_EQ(options.LogFileName(root_ + "lib/libx.so"), root_ + "lib/libx.elf");

    ::setenv("CT_LOGS", (root_ + "logs").c_str(), 1);
    // A path without the log's ending counts as a folder: the variable is expanded and the
    // module's name is appended.
    options.Set(&R::OutputPath, "%CT_LOGS%/crash");
    EXPECT_EQ(options.LogFileName(), root_ + "logs/crash/Ferlio.elf");
    // The test never creates this folder, so asking for the name must have done it.
    EXPECT_TRUE(DirectoryExists(root_ + "logs/crash"));

    // A path that ends in the log's ending is taken as the full file name, and its capitals are
    // kept.
    options.Set(&R::OutputPath, root_ + "full/Name.ELF");
    EXPECT_EQ(options.LogFileName(), root_ + "full/Name.ELF");

    // The computer's name goes between the file name and the ending, also when the full name was
    // given.
    options.Set(&R::LogOptions, std::uint8_t(0x30 | kLogOptionComputerName));
    EXPECT_EQ(options.LogFileName(), root_ + "full/Name_" + HostComputerName() + ".ELF");

    // Both ".vshost" and ".exe" are dropped, so App.vshost.exe shares its log name with App. The
    // new object has no output path set, so the log lies beside the module again.
    TCrashModuleOptions vshost(root_ + "App.vshost.exe");
    EXPECT_EQ(vshost.LogFileName(), root_ + "App.elf");
    ::unsetenv("CT_LOGS");
}

} // namespace
} // namespace crashtrap
