/*
 * Exercises TLogFile on real files in a temporary folder: adding, saving, loading, searching,
 * rewriting items and writing XML. Most tests open a log, add reports from the fixture and then
 * either ask the same object or open the saved file again, so that what was kept in memory is also
 * proved on disk. Items are addressed by their number, such as 2.7 for the ID, together with the
 * index of the report, oldest first. A log opened with true can only be read, so the tests that
 * write pass false.
 */
#include "crashreport/codec/base64.h"
#include "crashreport/report/log_file.h"
#include "crashreport/tests/core_test_files.h"
#include "crashreport/tests/log_file_fixture.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crashtrap {
namespace {

using test::fullReport;
using test::readFile;
using test::version5Report;
using test::writeFile;

// Expects lone line feeds: a break that is already CR LF would gain a second CR.
std::string crlf(std::string text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The XML of fullReport("1A2B", kMessage, "click play\nthen stop"), checked by hand once.
constexpr const char *kMessage = "Access violation: read of address 0.\nSecond line: x\n\nend";
// The raw string starts with a line break that the test cuts off before comparing. Hidden items
// leave gaps in it: 2.2 is absent, and so is the whole of group 3.
constexpr const char *kGoldenXml = R"xml(
<Log Version="7.0.0">
  <General>
    <Group ID="1" Label="Application">
      <Line ID="1.1" Label="Start Date" Value="Sat, 12 Dec 2026 14:00:00 +0000"/>
      <Line ID="1.2" Label="Name/Description" Value="Ferlio"/>
      <Line ID="1.3" Label="Version Number" Value="0.1.0.0"/>
    </Group>
    <Group ID="2" Label="Exception">
      <Line ID="2.1" Label="Date" Value="Sat, 12 Dec 2026 14:05:00 +0000"/>
      <Line ID="2.3" Label="Module Name" Value="Ferlio"/>
      <Line ID="2.4" Label="Module Version" Value="0.1.0.0"/>
      <Line ID="2.5" Label="Type" Value="EAccessViolation"/>
      <Line ID="2.6" Label="Message" Value="Access violation: read of address 0.&#013;&#010;Second line: x&#013;&#010;&#013;&#010;end"/>
      <Line ID="2.7" Label="ID" Value="1A2B"/>
      <Line ID="2.8" Label="Count" Value="1"/>
    </Group>
    <Group ID="8" Label="Request">
      <Line ID="8.1" Label="Steps" Value="click play&#013;&#010;then stop"/>
    </Group>
  </General>
  <CallStack>
    <ExceptionThread ID="4242" Priority="Normal" Class="" MainThread="True">
      <Line Address="0040A1B2" Module="Ferlio" Unit="main.cpp" Class="TfrmMain" Procedure="nPlayClick" Number="120" Offset="3"/>
      <Line Address="0040A000" Module="Ferlio" Unit="Main.pas" Class="" Procedure="_main" Number="" Offset=""/>
    </ExceptionThread>
    <RunningThread ID="4243" Priority="Low" Class="TUpdateThread" MainThread="False">
      <Line Address="0040B000" Module="Ferlio" Unit="update.cpp" Class="TUpdateThread" Procedure="Execute" Number="55" Offset="0"/>
      <CallingThread ID="4242" Priority="Normal" Class="TMain" MainThread="True">
        <Line Address="0040C000" Module="Ferlio" Unit="threads.cpp" Class="TThreadsManager" Procedure="Start" Number="10" Offset="2"/>
      </CallingThread>
    </RunningThread>
  </CallStack>
  <Modules>
    <Module Handle="00400000" Name="Ferlio" Description="Ferlio" Version="0.1.0.0" Size="1048576" Modified="2026-12-01 10:00:00" Path="/opt/ferlio"/>
    <Module Handle="7F000000" Name="libc.so.6" Description="" Version="" Size="2000000" Modified="2026-01-01 00:00:00" Path="/usr/lib"/>
  </Modules>
  <Processes>
    <Process ID="4242" Name="Ferlio" Description="Ferlio" Version="0.1.0.0" Memory="52 MB" Priority="Normal" Threads="5" Path="/opt/ferlio"/>
  </Processes>
  <Assembler>
    <Line Address="" Command="" Comment="main.TfrmMain.nPlayClick (Line=120 - Offset=3)"/>
    <Line Address="" Command="" Comment="----------------------------------------------"/>
    <Line Address="0040A1B0" Command="mov     eax, [ebp-$04]" Comment=""/>
    <Line Address="0040A1B2" Command="mov     edx, [eax]" Comment="&#060;-- EXCEPTION"/>
  </Assembler>
  <CPU>
    <Registers EAX="00000000" EDI="0012FF88" EBX="00401000" ESI="00000001" ECX="0000000A" ESP="0012FF00" EDX="00000000" EIP="0040A1B2"/>
    <Stack>
      <Line Address="0012FF00" Value="00401000"/>
      <Line Address="0012FF04" Value="0012FF88"/>
    </Stack>
    <MemoryDump>
      <Line Address="0040A1B2" Bytes="8B 10 FF 52 08 C3 90 90 55 8B EC 83 C4 F8 53 3C" Chars="...R....U.....S&#060;"/>
      <Line Address="0040A1C2" Bytes="00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" Chars="................"/>
    </MemoryDump>
  </CPU>
  <HoToReproduce Text="click play&#013;&#010;then stop"/>
</Log>
)xml";

// Gives every test an empty folder and a log name inside it, so no test sees the reports of
// another.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed check here keeps the test body from running on an unusable folder.
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
        name_ = root_ + "Ferlio.elf";
        ::setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
    }
    // The variable belongs to the whole process, so it is removed before another test can inherit
    // a path to a deleted folder.
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    QTemporaryDir dir_;
    std::string root_, name_;
};

TEST_F(LogFileTest, AddKeepsOnlyTheNewestReports)
{
    struct Case {
        int maximum, expectedCount;
        std::string expectedFirst;
    };
    // With the new one there are 33 reports. A maximum of 32 drops just the oldest, 1000; 1 and 0
    // both keep only the new one; -1 sets no limit, and 40 is never reached.
    for (const Case &c : {Case {32, 32, "1001"}, Case {1, 1, "NEW"}, Case {-1, 33, "1000"},
                          Case {0, 1, "NEW"}, Case {40, 33, "1000"}}) {
        // Save isn't called in this test, so each case begins without a stored file.
        TLogFile log(name_, false);
        for (int i = 0; i < 32; ++i)
            log.Add(fullReport(std::to_string(1000 + i)), -1);
        // The limit is applied on adding, so one call can drop many reports: with a maximum of 1
        // it removes all 32 older ones.
        log.Add(fullReport("NEW"), c.maximum);
        ASSERT_EQ(log.Count(), c.expectedCount) << c.maximum;
        EXPECT_EQ(log.ItemValue("2.7", 0), c.expectedFirst) << c.maximum;
        EXPECT_EQ(log.ItemValue("2.7", log.Count() - 1), "NEW");
    }
}

TEST_F(LogFileTest, SavedFileSeparatesReportsAndLoadsBack)
{
    const std::string endsWithBreak = fullReport("AAAA");
    std::string noBreak = fullReport("BBBB");
    // Takes away the last line break, two characters, to get a report that ends in the middle of a
    // line.
    noBreak.resize(noBreak.size() - 2);
    {
        TLogFile log(name_, false);
        log.Add(endsWithBreak, 32);
        log.Add(noBreak, 32);
        log.Save();
    }
    // Three line breaks follow each report. The second one lacks its own final break, so it is
    // completed first and four stand at the end.
    EXPECT_EQ(readFile(name_), endsWithBreak + "\r\n\r\n\r\n" + noBreak + "\r\n\r\n\r\n\r\n");
    TLogFile again(name_, true);
    ASSERT_EQ(again.Count(), 2);
    // Loading and joining again must give the file's bytes, or each load and save would change the
    // log.
    EXPECT_EQ(again.Text(), readFile(name_));
    EXPECT_THROW(again.Save(), ELogFileError); // opened for reading only
}

TEST_F(LogFileTest, ALongLogIsSavedWhole)
{
    TLogFile log(name_, false);
    for (int i = 0; i < 300; ++i) // more pieces than one write call takes
        log.Add(fullReport(std::to_string(1000 + i)), -1);
    log.Save();
    // Compares the whole file with the text in memory, so a write that stopped early or repeated a
    // piece would show.
    EXPECT_EQ(readFile(name_), log.Text());
    TLogFile again(name_, true);
    ASSERT_EQ(again.Count(), 300);
    EXPECT_EQ(again.ItemValue("2.7", 299), "1299");
}

TEST_F(LogFileTest, DamagedFilesLoadEveryCompleteReport)
{
    const std::string one = fullReport("AAAA"), two = fullReport("BBBB");
    std::string valueOverRow = test::generalPart("CCCC", "m");
    // Cuts the text back to the last value, the count, so that the dash is added to that value and
    // the "|row|" line stands right under it. This looks like the top of a table without being
    // one.
    valueOverRow.resize(valueOverRow.find_last_not_of("\r\n") + 1);
    valueOverRow += "-\r\n|row|\r\n";
    std::string lf = one;
    // Each round removes one CR, so the search from the start comes to an end.
    for (std::size_t pos; (pos = lf.find("\r\n")) != std::string::npos;)
        lf.replace(pos, 2, "\n");
    struct Case {
        std::string content;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {one + "\r\n\r\n\r\n" + two + "\r\n", {"AAAA", "BBBB"}}, // cut inside the last separator
        {one + "\r\n\r\n\r\n" + two.substr(0, 300), {"AAAA"}},   // cut before any table row
        {one + "\r\n\r\n\r\n" + two.substr(0, two.size() / 2), {"AAAA", "BBBB"}}, // cut after a table row
        {lf + "\n\n\n", {"AAAA"}},                                                // lone line feeds
        {"garbage\r\n\r\n\r\n\r\n" + one, {"AAAA"}},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-\r\n", 26), {}},
        {valueOverRow, {}}, // no table: the count's "-" would go when the count is rewritten
        {"", {}},
    };
    for (const Case &c : cases) {
        writeFile(name_, c.content);
        TLogFile log(name_, false);
        // Comparing the list of IDs checks the number, the order and the identity of the reports
        // at once.
        std::vector<std::string> ids;
        for (int i = 0; i < log.Count(); ++i)
            ids.push_back(log.ItemValue("2.7", i));
        EXPECT_EQ(ids, c.ids) << c.content.size();
    }
}

TEST_F(LogFileTest, HugeFileIsRefusedAndKept)
{
    const int fd = ::open(name_.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Growing the file this way sets its size without writing the data, so going one byte over the
    // limit costs next to nothing.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kLogFileLimit) + 1), 0);
    ::close(fd);
    EXPECT_THROW(TLogFile(name_, false), ELogFileError);
    struct stat st;
    ASSERT_EQ(::stat(name_.c_str(), &st), 0);
    // The refused file must keep its full size: opening it for writing may not empty it.
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), kLogFileLimit + 1);
}

TEST_F(LogFileTest, FailedSaveLeavesTheStoredReports)
{
    ASSERT_EQ(::mkdir((root_ + "logs").c_str(), 0755), 0);
    const std::string name = root_ + "logs/Ferlio.elf";
    {
        // The first log stores a good report and is gone before the second one opens the same
        // file.
        TLogFile log(name, false);
        log.Add(fullReport("AAAA"), 32);
        log.Save();
    }
    const std::string stored = readFile(name);
    TLogFile log(name, false);
    log.Add(fullReport("BBBB"), 32);
    // After the rename the old path has no folder, but the stored file can still be read at the
    // new place.
    ASSERT_EQ(::rename((root_ + "logs").c_str(), (root_ + "moved").c_str()), 0); // the folder goes away
    EXPECT_THROW(log.Save(), ELogFileError);
    // The failed save must not have changed a byte of what was there, though the second report is
    // lost with the object.
    EXPECT_EQ(readFile(root_ + "moved/Ferlio.elf"), stored);
}

TEST_F(LogFileTest, UnwritablePlaceMovesToTheFallbackFolder)
{
    // A plain file stands where a folder is needed, so the log can't be created below it whatever
    // rights the user has.
    writeFile(root_ + "plain", "");
    TLogFile log(root_ + "plain/Ferlio.elf", false);
    // The name reported by the log is the place really used, here below the configuration folder
    // set in SetUp. Searching backwards from position 0 is a test for the beginning of the string.
    EXPECT_EQ(log.FileName().rfind(root_ + "config/CrashTrap/", 0), 0u);
    log.Add(fullReport(), 32);
    log.Save();
    EXPECT_EQ(TLogFile(log.FileName(), true).Count(), 1);
}

TEST_F(LogFileTest, FindAndItemValues)
{
    TLogFile log(name_, false);
    log.Add(fullReport("AAAA", "First: one"), 32);
    log.Add(fullReport("BBBB", kMessage), 32);
    log.Add(fullReport("AAAA", "Third"), 32);
    // Reports 0 and 2 have the same ID, and the newest one is returned.
    EXPECT_EQ(log.Find({"2.7"}, {"AAAA"}), 2);
    EXPECT_EQ(log.Find({"2.7"}, {"BBBB"}), 1);
    // One matching pair is enough: no report has the ID CCCC, but the message of report 0 fits.
    EXPECT_EQ(log.Find({"2.7", "2.6"}, {"CCCC", "First: one"}), 0);
    EXPECT_EQ(log.Find({"2.7"}, {"CCCC"}), -1);
    // A hidden item has no value to compare, so even an empty text doesn't match it.
    EXPECT_EQ(log.Find({"2.2"}, {""}), -1);
    // A value of several lines with ": " in it comes back as it was written.
    EXPECT_EQ(log.ItemValue("2.6", 1), crlf(kMessage));
    // The search text has lone line feeds and still matches the value, which is returned with CR
    // LF.
    EXPECT_EQ(log.Find({"2.6"}, {kMessage}), 1);
    EXPECT_EQ(log.ItemValue("2.6", 0), "First: one");
    EXPECT_EQ(log.ItemValue("2.2", 0), ""); // hidden
    // An index past the end or below zero gives an empty text, not a failure.
    EXPECT_EQ(log.ItemValue("2.7", 3), "");
    EXPECT_EQ(log.ItemValue("2.7", -1), "");
}

TEST_F(LogFileTest, SetItemValueInPlaceOrInsertedAligned)
{
    TLogFile log(name_, false);
    log.Add(fullReport("AAAA", kMessage), 32);
    // The calls cover each way through: two items that exist and are replaced, two that don't and
    // are added at the end of their group, then a group that doesn't exist and a report that
    // doesn't, which both return false.
    EXPECT_TRUE(log.SetItemValue("2.8", "2", 0, "Count"));
    // The old message had several lines, so the lines after the first must go as well.
    EXPECT_TRUE(log.SetItemValue("2.6", "Short now.", 0, "Message"));
    EXPECT_TRUE(log.SetItemValue("2.10", "first: line\nsecond", 0, "Note"));
    EXPECT_TRUE(log.SetItemValue("1.4", "-x", 0, "A Very Long Parameters Label"));
    EXPECT_FALSE(log.SetItemValue("9.1", "x", 0, "Nothing"));
    EXPECT_FALSE(log.SetItemValue("2.8", "3", 5, "Count"));
    const std::string general = log.GeneralText(0);
    // The new label is longer than the label column, so its colon moves right while the lines
    // above keep theirs. The empty line before the next group has to stay behind the new item.
    EXPECT_NE(general.find("  1.3 Version Number  : 0.1.0.0\r\n"
                           "  1.4 A Very Long Parameters Label: -x\r\n"
                           "\r\n"
                           "Exception:"),
              std::string::npos)
        << general;
    // Item 2.10 has a longer number than 2.8, so its label gets one space less and the colons line
    // up. The space after the inner colon is stored as an underscore, and further lines of the
    // value are indented to the value column.
    EXPECT_NE(general.find("  2.6 Message       : Short now.\r\n"
                           "  2.7 ID            : AAAA\r\n"
                           "  2.8 Count         : 2\r\n"
                           "  2.10 Note         : first:_line\r\n"
                           "                      second"),
              std::string::npos)
        << general;
    // Reading undoes both the underscore and the indent.
    EXPECT_EQ(log.ItemValue("2.10", 0), "first: line\r\nsecond");
    EXPECT_EQ(log.ItemValue("2.8", 0), "2");
    log.Save();
    EXPECT_EQ(TLogFile(name_, true).ItemValue("2.10", 0), "first: line\r\nsecond");
}

TEST_F(LogFileTest, SetItemValueKeepsTheLinesAroundTheItem)
{
    // A table without its title line right after the last item: nothing marks the end of the
    // general part, so the table's own lines must end the item.
    const std::string report = test::generalPart("AAAA", "m") + "--------\r\n|table |\r\n--------\r\n";
    TLogFile log(name_, false);
    log.Add(report, 32);
    ASSERT_EQ(log.Count(), 1);
    const std::string before = log.Report(0);
    EXPECT_TRUE(log.SetItemValue("2.8", "2", 0, "Count"));
    std::string expected = before;
    const std::size_t count = expected.find("Count         : 1");
    ASSERT_NE(count, std::string::npos);
    // The old text is 17 characters long and only its last digit changes, so the expected report
    // is the earlier one with that single character different.
    expected.replace(count, 17, "Count         : 2");
    EXPECT_EQ(log.Report(0), expected);
    log.Save();
    const TLogFile reloaded(name_, true);
    // The changed file has to load as one report again, with the table still recognised.
    ASSERT_EQ(reloaded.Count(), 1);
    EXPECT_EQ(reloaded.ItemValue("2.8", 0), "2");
    EXPECT_EQ(reloaded.Report(0), expected);
}

TEST_F(LogFileTest, SectionsOfCurrentAndOlderReports)
{
    TLogFile log(name_, false);
    log.Add(fullReport("AAAA", "m", "click play\nthen stop"), 32);
    log.Add(version5Report(), 32);
    const TReportSections now = log.Sections(0);
    EXPECT_EQ(now.Tag, "7.0.0");
    EXPECT_TRUE(now.General.starts_with("CrashTrap 7.0.0\r\n\r\nApplication:"));
    EXPECT_TRUE(now.General.ends_with("  8.1 Steps: click play\r\n             then stop"));
    // Skips the title line, 25 characters, and drops the two line breaks at the end, 4 more, hence
    // 29. What is left runs from the first dash line to the last.
    EXPECT_EQ(now.CallStack,
              std::string(test::callStackSection()).substr(25, std::strlen(test::callStackSection()) - 29));
    EXPECT_TRUE(now.Modules.starts_with("-----") && now.Modules.ends_with("-----"));
    EXPECT_NE(now.Modules.find("|7F000000|libc.so.6|"), std::string::npos);
    EXPECT_NE(now.Processes.find("|4242|Ferlio|"), std::string::npos);
    EXPECT_EQ(now.Assembler, "; main.TfrmMain.nPlayClick (Line=120 - Offset=3)\r\n"
                             "; ----------------------------------------------\r\n"
                             "0040A1B0  mov     eax, [ebp-$04]\r\n"
                             "0040A1B2  mov     edx, [eax]       ; <-- EXCEPTION");
    EXPECT_TRUE(now.CPU.starts_with("Registers:\r\n---"));
    // The steps come back without the number, the label and the indent of the second line that the
    // general part shows for them.
    EXPECT_EQ(now.Reproduce, "click play\r\nthen stop");
    EXPECT_EQ(log.ReproduceText(0), now.Reproduce);

    const TReportSections old = log.Sections(1);
    EXPECT_EQ(old.Tag, "5.1.2");
    // A section the report doesn't have is empty. CPU is empty as well, although its heading is
    // there, because nothing follows the dashes.
    EXPECT_EQ(old.Processes, "");
    EXPECT_EQ(old.Assembler, "");
    EXPECT_EQ(old.CPU, "");
    EXPECT_NE(old.Modules.find("|Ferlio|Ferlio     |0.1.0.0|1048576|/opt/ferlio  |"), std::string::npos);
    // Only two reports are loaded, so index 7 gives an empty text.
    EXPECT_EQ(log.CallStackText(7), "");
}

TEST_F(LogFileTest, XmlOfOneReportMatchesTheGoldenText)
{
    TLogFile log(name_, false);
    log.Add(fullReport("1A2B", kMessage, "click play\nthen stop"), 32);
    // Cuts the line break that opens the raw string and gives the rest the CR LF ends that the XML
    // is written with.
    EXPECT_EQ(log.ReportXml(0), crlf(std::string(kGoldenXml).substr(1)));
    EXPECT_EQ(log.ReportXml(1), "");
}

TEST_F(LogFileTest, XmlOfTheWholeFilePassesXmllint)
{
    TLogFile log(name_, false);
    // The message mixes characters of one, two, three and four bytes with markup characters and a
    // control character that XML 1.0 does not allow.
    log.Add(fullReport("1A2B", "Caf\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80 <&> \x01x", "steps"), 32);
    log.Add(version5Report(), 32);
    const std::string xml = root_ + "BugReport.xml";
    log.SaveAsXml(xml);
    const std::string text = readFile(xml);
    // In the whole file each log sits inside Doc, two spaces further in than when it is written
    // alone.
    EXPECT_TRUE(text.starts_with("<Doc>\r\n  <Log Version=\"7.0.0\">\r\n    <General>\r\n"));
    EXPECT_TRUE(text.ends_with("  </Log>\r\n</Doc>\r\n"));
    // Characters outside ASCII and markup characters become decimal references, for example 233
    // for the accented e and 128512 for the four-byte one. The control character turns into a
    // question mark.
    EXPECT_NE(text.find("Value=\"Caf&#233; &#20013;&#128512; &#060;&#038;&#062; ?x\""), std::string::npos);
    // The older report has no Modified column, so the attribute is left out rather than written
    // empty.
    EXPECT_NE(
        text.find("<Module Handle=\"00400000\" Name=\"Ferlio\" Description=\"Ferlio\" Version=\"0.1.0.0\" "
                  "Size=\"1048576\" Path=\"/opt/ferlio\"/>"),
        std::string::npos);
    EXPECT_EQ(test::runCommand("xmllint --noout " + xml + " 2>&1"), 0);
    std::string value;
    EXPECT_EQ(test::runCommand("xmllint --xpath 'string(//Log[1]//Line[@ID=\"2.6\"]/@Value)' " + xml, &value),
              0);
    // The line feed at the end comes from xmllint's output. The rest proves that a parser gets the
    // written message back, apart from the control character.
    EXPECT_EQ(value, "Caf\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80 <&> ?x\n");
}

TEST_F(LogFileTest, EncodedNamesAreDecodedOnlyWhenAsked)
{
    const std::string unit = "?p" + EncodeBase64("Player"), proc = "?" + EncodeBase64("TPlayer.Play"),
                      junk = "?" + EncodeBase64("a b");
    std::string report = fullReport();
    // The replaced piece, with its bars, is 1 + 12 + 1 + 15 + 1 + 16 + 1 = 47 characters. The new
    // cells are wider than the header's, so the row must be split at the bars and not at fixed
    // columns.
    report.replace(report.find("|main.cpp    |TfrmMain       |nPlayClick      |"), 47,
                   "|" + unit + "|?|" + proc + "|");
    TLogFile log(name_, false);
    log.Add(report, 32);
    // Left encoded, the unit is treated as a name without extension and gets one.
    EXPECT_NE(log.ReportXml(0).find("Unit=\"" + unit + ".pas\""), std::string::npos);
    // The setting takes effect on the open log at the next call. The decoded procedure holds class
    // and method, which are split at the dot and fill both attributes.
    log.NameDecoding = "on";
    EXPECT_NE(log.ReportXml(0).find("Unit=\"Player.pas\" Class=\"TPlayer\" Procedure=\"Play\""),
              std::string::npos);
}

TEST_F(LogFileTest, ValuesEndingInADashAreNoTableAndLoseNoReport)
{
    // "-" over "|" is what marks a table; a value ending in "-" sits beside it in every place an
    // item can be, and is rewritten to one as a duplicate's count is.
    struct Case {
        const char *name;
        std::string first;
        const char *rewritten; // item of the first report set to the value, or none
    };
    // The values put the dash alone, at the end of a line, on a line of its own, and over a bar
    // inside the value itself.
    for (const std::string value : {"-", "stopped -", "first\n-", "-\n|x|"}) {
        const Case cases[] = {
            {"message", test::fullReport("AAAA", value), nullptr},
            {"steps", test::fullReport("AAAA", "m", value), nullptr},
            {"count rewritten", test::fullReport("AAAA"), "2.8"},
            {"version rewritten", test::fullReport("AAAA"), "1.3"},
            {"table without a title",
             test::generalPart("AAAA", value) + "--------\r\n|table |\r\n--------\r\n", nullptr},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name + std::string(" / ") + value);
            // Removes the file of the case before; otherwise its reports would be loaded and
            // counted too.
            std::remove(name_.c_str());
            {
                TLogFile log(name_, false);
                log.Add(c.first, 5);
                // The second report has the value as its message, so the end of the first and the
                // start of the second are both tried.
                log.Add(test::fullReport("BBBB", value), 5);
                if (c.rewritten)
                    ASSERT_TRUE(log.SetItemValue(c.rewritten, value, 0, "Item"));
                log.Save();
            }
            // Read in a new object, so the checks depend on where the saved text is split and not
            // on what the first log remembers.
            const TLogFile again(name_, true);
            ASSERT_EQ(again.Count(), 2);
            EXPECT_EQ(again.ItemValue("2.7", 0), "AAAA");
            EXPECT_EQ(again.ItemValue("2.7", 1), "BBBB");
            EXPECT_EQ(again.ItemValue("2.6", 1), crlf(value));
            if (c.rewritten)
                EXPECT_EQ(again.ItemValue(c.rewritten, 0), crlf(value));
        }
    }
}

} // namespace
} // namespace crashtrap
