/*
 * Checks how a report's files are named, which of them are attached, and how a name changes for
 * delivery. ReportFileNames puts the files into one folder, ReportAttachments picks from those
 * names by option bits and two flags, and DeliveredFileName works on a single name apart from the
 * other two. The functions are tested on plain strings, and no file is created.
 */
#include "crashreport/report/report_files.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

TEST(ReportFilesTest, NamesLieInTheFolderAndTheReportLosesItsOwnFolder)
{
    const auto names = ReportFileNames("/run/ct", "/home/u/logs/Ferlio_Bug.txt", 0x1234, 0x7f00aabb0000);
    EXPECT_EQ(names.Report, "/run/ct/Ferlio_Bug.txt");
    EXPECT_EQ(names.Screenshot, "/run/ct/Screenshot.png");
    EXPECT_EQ(names.Zip, "/run/ct/BugReport.zip");
    // The two numbers are joined as upper-case hexadecimal, padded to 8 and 16 digits, so the name
    // has a fixed length.
    EXPECT_EQ(names.MemoryDump, "/run/ct/00001234"
                                "00007F00AABB0000.bin");
    EXPECT_EQ(names.LastHtmlPage, "/run/ct/LastHTMLPage.html");
    EXPECT_EQ(names.Xml, "/run/ct/Ferlio_Bug.xml");
}

TEST(ReportFilesTest, AttachmentsFollowTheSendOptionsAndTheUser)
{
    // The folder ends in a slash here and has none in the test above; the expected paths hold a
    // single slash either way.
    const auto names = ReportFileNames("/d/", "r.txt", 1, 2);
    using namespace send_option;
    // The report is in every list. The screenshot needs its option and keepShot, the last page
    // needs its option and captured; a flag without its option adds nothing, as the first row
    // shows.
    struct Case {
        unsigned options;
        bool keepShot, captured;
        std::vector<std::string> files;
    } cases[] = {
        {0, true, true, {"/d/r.txt"}},
        {kScreenshot, true, false, {"/d/r.txt", "/d/Screenshot.png"}},
        {kScreenshot, false, false, {"/d/r.txt"}},
        {kLastHtmlPage, true, false, {"/d/r.txt"}},
        {kLastHtmlPage | kXml, true, true, {"/d/r.txt", "/d/LastHTMLPage.html", "/d/r.xml"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReportAttachments(names, c.options, c.keepShot, c.captured), c.files) << c.options;
}

TEST(ReportFilesTest, DeliveredNamesGetComputerThenTime)
{
    std::tm t {};
    // std::tm counts years from 1900 and months from 0, so this is 2 December 2026 and gives
    // 20261202090507.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 2;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    using namespace send_option;
    // The additions go before the last dot of the file name itself. A dot in a folder name, as in
    // "/a.b/report", and the leading dot of ".hidden" do not start an extension, so there the text
    // goes to the end.
    struct Case {
        const char *name;
        unsigned options;
        const char *expected;
    } cases[] = {
        {"BugReport.zip", 0, "BugReport.zip"},
        {"BugReport.zip", kNameWithComputer, "BugReport__box.zip"},
        {"BugReport.zip", kNameWithTime, "BugReport__20261202090507.zip"},
        {"BugReport.zip", kNameWithComputer | kNameWithTime, "BugReport__box__20261202090507.zip"},
        {"/a.b/report", kNameWithComputer, "/a.b/report__box"},
        {"/tmp/x/.hidden", kNameWithComputer, "/tmp/x/.hidden__box"},
        {"a.tar.gz", kNameWithComputer, "a.tar__box.gz"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeliveredFileName(c.name, c.options, "box", t), c.expected) << c.name << " " << c.options;
}

} // namespace
} // namespace crashtrap
