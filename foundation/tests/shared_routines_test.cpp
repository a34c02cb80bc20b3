/*
 * Calls free functions for text, URLs, dates, versions, key names, files and folder choice, mostly
 * through tables of input and expected result whose failures print the input. Files are written
 * only inside temporary folders, made per test or by the SharedFilesTest fixture. The power-off
 * handler outlives a single call, so its test installs one before use and clears it at the end.
 * The folder dialog tests need a running QApplication, which nothing here creates.
 */
#include "foundation/shared_routines.h"
#include "platform/fs/files.h"
#include "platform/system/power.h"
#include "platform/system/version_stamp.h"
#include "tests/support/stamped_program.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace ferlio;

TEST(SharedRoutines, SplitFirstAndFields)
{
    std::string text = "a||b||c", head;
    // Only the first separator is consumed: the head goes to the third argument and text keeps the
    // rest, further separators included.
    SplitFirst(text, "||", head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(text, "b||c");
    text = "single";
    // Without a separator the whole text becomes the head and the source is emptied, so a loop
    // that splits until the text is empty comes to an end.
    SplitFirst(text, "||", head);
    EXPECT_EQ(head, "single");
    EXPECT_EQ(text, "");

    // Fields count from 1. Two tabs in a row enclose an empty field, so field 2 of a, tab, tab, c
    // is empty. Numbers below 1 or past the end also give an empty text, so callers can't tell a
    // missing field from an empty one.
    struct Case {
        const char *text;
        int n;
        const char *field;
    } cases[] = {{"a\tb\tc", 1, "a"}, {"a\tb\tc", 3, "c"}, {"a\tb\tc", 4, ""},
                 {"a\t\tc", 2, ""},   {"", 1, ""},         {"a\tb", 0, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(GetField(c.text, c.n, '\t'), c.field) << c.text << " " << c.n;
}

TEST(SharedRoutines, StringEdits)
{
    // Matches don't overlap: aaaa holds aa twice and gives bb. An empty search text, two lines on,
    // matches nothing instead of looping.
    EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(ReplaceAll("x.y.z", ".", ""), "xyz");
    EXPECT_EQ(ReplaceAll("abc", "", "q"), "abc");
    std::string path = "a\\b\\c";
    ReplaceChar(path, '\\', '/');
    EXPECT_EQ(path, "a/b/c");
    // Positions count from 1, which leaves 0 free for not found: the last slash of a/b/c has index
    // 3 and gives 4.
    EXPECT_EQ(LastCharPos('/', "a/b/c"), 4);
    EXPECT_EQ(LastCharPos('x', "abc"), 0);
    EXPECT_EQ(RemoveInvalidFileNameChars("a\\b/c:d*e?f\"g<h>i|j"), "abcdefghij");
    EXPECT_EQ(PadLeftZeros(7, 3), "007");
    EXPECT_EQ(PadLeftZeros(1234, 2), "1234");
    EXPECT_EQ(PadLeftSpaces(7, 3), "  7");
    // The limit applies to the padding, not to the result: 20 zeros and the digit make 21,
    // although 50 was asked for.
    EXPECT_EQ(PadLeftZeros(1, 50).size(), 21u) << "at most 20 characters of padding";
    EXPECT_EQ(IncludeTrailingBackslash("/a/b"), "/a/b/");
    EXPECT_EQ(IncludeTrailingBackslash("/a/b/"), "/a/b/");
    // An empty path stays empty; a slash added here would turn a relative name into one at the
    // root.
    EXPECT_EQ(IncludeTrailingBackslash(""), "");
    EXPECT_EQ(ExtractFileNameNoExt("/music/a.b.mp3"), "a.b");
    EXPECT_EQ(ExtractFileNameNoExt("noext"), "noext");
}

TEST(SharedRoutines, UrlEncodeAndHex)
{
    EXPECT_EQ(URLEncode("AZaz09*-.@_"), "AZaz09*-.@_");
    EXPECT_EQ(URLEncode("a b/c"), "a%20b%2Fc");
    // Escapes are made per byte, so one character of three UTF-8 bytes gives three of them.
    EXPECT_EQ(URLEncode("\xe4\xb8\xad"), "%E4%B8%AD");
    EXPECT_EQ(HexToStr("414243"), "ABC");
    EXPECT_EQ(HexToStr("6a6B"), "jk") << "lower-case digits are accepted";
    // G is no hex digit and counts as 0, so 4G gives the byte 0x40. A last digit without a partner
    // is dropped: 414 reads as 41, which is A.
    EXPECT_EQ(HexToStr("4G"), std::string(1, '\x40'));
    EXPECT_EQ(HexToStr("414"), "A");
}

TEST(SharedRoutines, FixHttpUrl)
{
    // A missing scheme becomes http, and a slash is added only where nothing follows the host. An
    // existing scheme is recognised in any case and keeps its spelling.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"www.example.com", "http://www.example.com/"},
        {"HTTP://WWW.EXAMPLE.COM/", "HTTP://WWW.EXAMPLE.COM/"},
        {"http://example.com", "http://example.com/"},
        {"http://h/schedule.php?id=3", "http://h/schedule.php?id=3"},
        {"ftp://x", "ftp://x/"},
        {"https://x/a", "https://x/a"},
        {"example.com/page", "http://example.com/page"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FixHttpURL(c.in), c.out) << c.in;
}

TEST(SharedRoutines, HostAndPort)
{
    std::string host, port;
    SplitHostPort("proxy:3128", host, port);
    EXPECT_EQ(host, "proxy");
    EXPECT_EQ(port, "3128");
    // The port still holds 3128 from the call before, so this also shows that the default 8080
    // overwrites an old value.
    SplitHostPort("proxy", host, port);
    EXPECT_EQ(host, "proxy");
    EXPECT_EQ(port, "8080");
}

TEST(SharedRoutines, SecondsAsText)
{
    // The first form pads each part to two digits and adds days only when there are some; the
    // second also drops leading zero parts. 90061 is 86400 + 3600 + 60 + 1, one of each unit.
    // Negative input gives an empty text.
    struct Case {
        long long seconds;
        const char *timeStr;
        const char *str;
    } cases[] = {
        {0, "00:00:00", "0"},
        {59, "00:00:59", "59"},
        {65, "00:01:05", "1:5"},
        {3600, "01:00:00", "1:0:0"},
        {90061, "01:01:01:01", "1:1:1:1"},
        {-1, "", ""},
        {86400 * 12, "12:00:00:00", "12:0:0:0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SecondsToTimeStr(c.seconds), c.timeStr) << c.seconds;
        EXPECT_EQ(SecondsToStr(c.seconds), c.str) << c.seconds;
    }
    std::string stamp = GetNowStamp();
    // This has to stop the test on failure, because the next lines index into the text.
    ASSERT_EQ(stamp.size(), 19u);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[13], '.');
}

TEST(SharedRoutines, DateTimeTexts)
{
    // Values count days, with the time of day as the fraction: 2000-01-01 is 36526 and 06:00 adds
    // 0.25. A time alone gives just the fraction. An impossible day or hour, or mixed date
    // separators, rejects the whole text.
    struct Case {
        const char *text;
        double value; // -99: the default
    } cases[] = {
        {"2000-01-01", 36526.0},
        {"2000/01/01 12:00", 36526.5},
        {"2000-1-1 06:00:00", 36526.25},
        {"12:00:00", 0.5},
        {"2000-02-30", -99},
        {"2000-01-01 25:00", -99},
        {"yesterday", -99},
        {"", -99},
        {"2000-01/01", -99},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(StrToDateTimeDefEx(c.text, -99), c.value) << c.text;
}

TEST(SharedRoutines, Versions)
{
    // Parts compare as numbers, so 10 beats 9 where text order would say otherwise. Missing parts
    // and parts that aren't numbers count as 0.
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {{"1.2.10", "1.2.9", 1}, {"1.2", "1.2.0", 0}, {"1.2.9", "1.2.10", -1},
                 {"2.x", "2.0", 0},      {"", "0", 0},        {"10.0.0.1", "9.9.9.9", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(CompareVersionStr(c.a, c.b), c.result) << c.a << " vs " << c.b;

    QTemporaryDir dir;
    const std::string older = dir.path().toStdString() + "/old", newer = dir.path().toStdString() + "/new";
    ASSERT_TRUE(platform::writeFileAtomically(older, ferlio::test::StampedProgram("1.4.2.0")));
    ASSERT_TRUE(platform::writeFileAtomically(newer, ferlio::test::StampedProgram("1.10")));
    EXPECT_EQ(GetFileVersionStr(older), "1.4.2.0");
    EXPECT_EQ(GetFileVersionStr(newer), "1.10.0.0");
    EXPECT_EQ(GetFileVersionStr(older + ".missing"), "");
    EXPECT_LT(CompareFileVersion(older, newer), 0);
    EXPECT_GT(CompareFileVersion(newer, older), 0);
    EXPECT_EQ(CompareFileVersion(newer, newer), 0);
    EXPECT_EQ(GetFileVersionStr(platform::executablePath()), platform::programVersion());
}

TEST(SharedRoutines, KeyNamesRoundTrip)
{
    // The numbers are Windows virtual-key codes. A code without a name gives an empty text, as 13
    // does below.
    EXPECT_EQ(KeyToText(33), "Page Up");
    EXPECT_EQ(KeyToText(65), "A");
    EXPECT_EQ(KeyToText(48), "0");
    EXPECT_EQ(KeyToText(96), "Num 0");
    EXPECT_EQ(KeyToText(106), "Num *");
    EXPECT_EQ(KeyToText(112), "F1");
    EXPECT_EQ(KeyToText(123), "F12");
    EXPECT_EQ(KeyToText(220), "\\");
    EXPECT_EQ(KeyToText(13), "");
    int named = 0;
    // Each name must lead back to its own code, so no two keys may share one; that is why the
    // number pad's 0 is called Num 0.
    for (int key = 0; key < 256; ++key) {
        std::string text = KeyToText(key);
        if (text.empty())
            continue;
        ++named;
        EXPECT_EQ(TextToKey(text), key) << text;
    }
    // The groups add up to 82 named keys. Naming a further key means raising this sum.
    EXPECT_EQ(named, 8 + 10 + 26 + 10 + 5 + 12 + 11);
    EXPECT_EQ(TextToKey("Nothing"), 0);
    // Modifiers form a mask of three bits, with 2 for Ctrl, so the loop over 0 to 7 covers each
    // combination.
    EXPECT_EQ(ShiftToText(7), "Ctrl + Alt + Shift ");
    EXPECT_EQ(ShiftToText(2), "Ctrl + ");
    EXPECT_EQ(ShiftToText(0), "");
    for (int mods = 0; mods < 8; ++mods)
        EXPECT_EQ(TextToShift(ShiftToText(mods)), mods);
}

TEST(SharedRoutines, ShutdownGoesThroughThePowerLayer)
{
    bool called = false;
    // With this handler in place the test can't switch the machine off. It captures a local by
    // reference, so it must be replaced before the test returns.
    platform::setPowerOffHandler([&] {
        called = true;
        return true;
    });
    EXPECT_TRUE(ShutdownWindows());
    EXPECT_TRUE(called);
    platform::setPowerOffHandler([] { return false; });
    EXPECT_FALSE(ShutdownWindows());
    platform::setPowerOffHandler({});
    TrimWorkingSet();
}

// Gives each test its own folder. root ends in a slash so that names can be appended directly, and
// dir must stay declared before root, since members are initialised in that order and root reads
// its path.
class SharedFilesTest : public ::testing::Test {
protected:
    void make(const std::string &relative, const std::string &contents = "x")
    {
        fs::create_directories(fs::path(root + relative).parent_path());
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(platform::writeFileAtomically(root + relative, contents));
    }
    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
};

TEST_F(SharedFilesTest, SizesAndTimes)
{
    make("a.txt", "hello");
    EXPECT_EQ(GetFileSizeByName(root + "a.txt"), 5);
    // A missing file gives -1 because 0 is a real size, while the times below use 0 for missing.
    EXPECT_EQ(GetFileSizeByName(root + "missing"), -1);
    const double when = 45351.5; // 2024-02-29 12:00 local
    ASSERT_TRUE(SetFileAllTimes(root + "a.txt", when));
    EXPECT_DOUBLE_EQ(GetFileDateTime(root + "a.txt"), when);
    EXPECT_DOUBLE_EQ(GetFileTimeOfKind(root + "a.txt", ftLastAccess), when);
    EXPECT_GT(GetFileTimeOfKind(root + "a.txt", ftCreation), 0);
    // The second and third times are last access and last write, as the next two checks show.
    ASSERT_TRUE(SetFileDateTime(root + "a.txt", 0, 36526.25, 36526.75));
    EXPECT_DOUBLE_EQ(GetFileTimeOfKind(root + "a.txt", ftLastAccess), 36526.25);
    EXPECT_DOUBLE_EQ(GetFileTimeOfKind(root + "a.txt", ftLastWrite), 36526.75);
    EXPECT_EQ(GetFileTimeOfKind(root + "missing", ftLastWrite), 0);
    EXPECT_FALSE(SetFileAllTimes(root + "missing", when));
}

TEST_F(SharedFilesTest, FolderListings)
{
    make("b.txt");
    make("A.txt");
    make(".hidden");
    make("Sub/c.txt");
    make("zed/d.txt");
    // The list starts filled to show that results are appended. Files come as full paths, without
    // hidden ones or those in subfolders, whereas GetSubFolders gives bare names and merely counts
    // when passed null.
    std::vector<std::string> files {"kept"};
    GetFolderFiles(root.substr(0, root.size() - 1), files);
    EXPECT_EQ(files, (std::vector<std::string> {"kept", root + "A.txt", root + "b.txt"}));
    std::vector<std::string> folders;
    EXPECT_EQ(GetSubFolders(root, &folders), 2);
    EXPECT_EQ(folders, (std::vector<std::string> {"Sub", "zed"}));
    EXPECT_EQ(GetSubFolders(root, nullptr), 2);
    EXPECT_EQ(GetSubFolders(root + "missing", nullptr), 0);
}

TEST_F(SharedFilesTest, CopyAndDeleteTreesNeverFollowLinks)
{
    make("src/a.txt", "a");
    make("src/deep/er/b.txt", "b");
    make("outside/keep.txt", "keep");
    chmod((root + "src/a.txt").c_str(), 0444);
    // The link leads out of the source tree. Following it would copy keep.txt into dst, or delete
    // it along with src.
    fs::create_directory_symlink(root + "outside", root + "src/link");
    make("dst/a.txt", "old");
    ASSERT_TRUE(CopyDirTree(root + "src", root + "dst"));
    EXPECT_EQ(platform::readFile(root + "dst/a.txt").value(), "a");
    EXPECT_EQ(platform::readFile(root + "dst/deep/er/b.txt").value(), "b");
    // symlink_status looks at the link itself, so a copied link would be noticed even if its
    // target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "dst/link")));
    struct stat st {};
    stat((root + "dst/a.txt").c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "copies are left writable";

    ASSERT_TRUE(DeleteFolder(root + "src"));
    EXPECT_FALSE(fs::exists(root + "src"));
    EXPECT_EQ(platform::readFile(root + "outside/keep.txt").value(), "keep");
    EXPECT_FALSE(DeleteFolder(""));
    EXPECT_FALSE(DeleteFolder(root + "missing"));
}

TEST(BrowseForFolder, ConfirmedDialogGivesTheFolder)
{
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
    fs::create_directory(folder + "/chosen");
    // BrowseForFolder blocks while its dialog is open, so the timer is started first and fires
    // inside the dialog's own event loop.
    QTimer::singleShot(100, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Record folder");
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder);
        // This line edit belongs to Qt's own file dialog; a native one has no such child.
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText(QString::fromStdString(folder + "/chosen"));
        // QFileDialog makes accept protected, so it is reached by name as a slot.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    std::string chosen = folder;
    EXPECT_TRUE(BrowseForFolder("Record folder", nullptr, chosen));
    EXPECT_EQ(chosen, folder + "/chosen");

    QTimer::singleShot(100, [] {
        if (auto *dialog = QApplication::activeModalWidget())
            qobject_cast<QDialog *>(dialog)->reject();
    });
    // The argument is both start folder and result; cancelling must leave it as it was.
    std::string unchanged = folder;
    EXPECT_FALSE(BrowseForFolder("Record folder", nullptr, unchanged));
    EXPECT_EQ(unchanged, folder);
}

} // namespace
