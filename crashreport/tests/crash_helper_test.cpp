#include "crashreport/capture/crash_helper.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

using namespace crashtrap;

TEST(CrashHelperTest, HandOverRoundTripKeepsEveryField)
{
    QTemporaryDir dir;
    THelperHandOver out;
    out.Report = "CrashTrap 7.0.0\r\n\nline with 12 digits\n";
    out.LogFileName = "/a/b/Ferlio.elf";
    out.ModuleFileName = "/a/b/Ferlio";
    out.ScreenshotFile = "";
    out.ApplicationTitle = "Ferlio";
    out.ProcessId = 4242;
    out.Kind = 1;
    out.Unhandled = false;
    const std::string file = WriteHelperHandOver(out, dir.path().toStdString());
    ASSERT_FALSE(file.empty());
    THelperHandOver in;
    ASSERT_TRUE(ReadHelperHandOver(file, in));
    EXPECT_EQ(in, out);
}

TEST(CrashHelperTest, DamagedHandOverIsRefused)
{
    QTemporaryDir dir;
    THelperHandOver out;
    out.Report = "a report";
    const std::string file = WriteHelperHandOver(out, dir.path().toStdString());
    std::ifstream in(file, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t cut : {std::size_t(0), std::size_t(5), all.size() / 2, all.size() - 1}) {
        SCOPED_TRACE(cut);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << all.substr(0, cut);
        THelperHandOver back;
        EXPECT_FALSE(ReadHelperHandOver(file, back));
    }
    EXPECT_FALSE(ReadHelperHandOver(dir.path().toStdString() + "/missing", out));
}

TEST(CrashHelperTest, OnlyTheSingleHelperArgumentStartsTheHelper)
{
    const char *helper[] = {"Ferlio", "--crashtrap-helper=/tmp/x"};
    EXPECT_EQ(HelperHandOverFile(2, helper), "/tmp/x");
    const char *install[] = {"Ferlio", "--crashtrap-helper=/tmp/x", "second"};
    EXPECT_EQ(HelperHandOverFile(3, install), "");
    const char *other[] = {"Ferlio", "/tmp/x"};
    EXPECT_EQ(HelperHandOverFile(2, other), "");
    EXPECT_FALSE(IsHelperProcess());
}
