/*
 * Writes hand-over files with WriteHelperHandOver, damages them in chosen ways and expects
 * ReadHelperHandOver to refuse them, after a round trip has shown that an intact file is read back
 * whole. Each field is a line with its name and the length of its value, then the value and a line
 * break. The last test leaves files aside and checks which command lines name a hand-over.
 */
#include "crashreport/capture/crash_helper.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <regex>
#include <sys/stat.h>

using namespace crashtrap;

TEST(CrashHelperTest, HandOverRoundTripKeepsEveryField)
{
    QTemporaryDir dir;
    THelperHandOver out;
    // Line breaks of both kinds, an empty line and a number inside the text: a reader that went by
    // lines instead of lengths would lose its place here.
    out.Report = "CrashTrap 7.0.0\r\n\nline with 12 digits\n";
    out.LogFileName = "/a/b/Ferlio.elf";
    out.ModuleFileName = "/a/b/Ferlio";
    out.ScreenshotFile = "";
    out.LastWebPageFile = "/tmp/crashtrap.x/LastHTMLPage.html";
    out.ApplicationTitle = "Ferlio";
    out.ProcessId = 4242;
    out.Kind = 1;
    out.Unhandled = false;
    out.Duplicate = true;
    out.DialogType = 0;
    out.CustomMessage = "The channel is gone.\nTry another.";
    out.ProcessedCount = 11;
    out.SavePending = true;
    out.ExceptionMessage = "The stream could not be opened.";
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
    // Nothing, a few bytes, half, and all but the last byte: even the smallest loss must be
    // noticed.
    for (std::size_t cut : {std::size_t(0), std::size_t(5), all.size() / 2, all.size() - 1}) {
        SCOPED_TRACE(cut);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before it is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << all.substr(0, cut);
        THelperHandOver back;
        EXPECT_FALSE(ReadHelperHandOver(file, back));
    }
    EXPECT_FALSE(ReadHelperHandOver(dir.path().toStdString() + "/missing", out));
}

TEST(CrashHelperTest, NumbersAndFlagsAreReadWholeAndInRange)
{
    QTemporaryDir dir;
    const std::string file = WriteHelperHandOver(THelperHandOver {}, dir.path().toStdString());
    std::ifstream in(file, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char *field, *value;
    };
    // 4294967296 is one more than 32 bits hold, and 257 would turn into the valid kind 1 if it
    // were cut to a byte. The others test signs, spaces, leading zeros, words and an empty value.
    const Case cases[] = {{"process", "12abc"}, {"process", "4294967296"},
                          {"process", "-1"},    {"process", " 12"},
                          {"kind", "257"},      {"kind", "6"},
                          {"dialog", "4"},      {"unhandled", "2"},
                          {"duplicate", "yes"}, {"count", ""},
                          {"save", "01"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        // Matches the field's line and its value. The replacement states the correct new length,
        // such as "process 5" for "12abc", so the refusal is due to the value and not to a wrong
        // length.
        const std::regex field(std::string("\n") + c.field + " [0-9]+\n[^\n]*\n");
        const std::string value = c.value;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << std::regex_replace(
            all, field,
            "\n" + std::string(c.field) + " " + std::to_string(value.size()) + "\n" + value + "\n");
        THelperHandOver back;
        EXPECT_FALSE(ReadHelperHandOver(file, back));
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << all << "trailing";
    THelperHandOver back;
    EXPECT_FALSE(ReadHelperHandOver(file, back)) << "bytes after the last field";
}

TEST(CrashHelperTest, OnlyARegularFileIsReadNeverAPipe)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("handover").toStdString();
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // reader that did not check the file's type would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    THelperHandOver back;
    EXPECT_FALSE(ReadHelperHandOver(fifo, back)) << "returns at once, no writer needed";
    EXPECT_FALSE(ReadHelperHandOver(dir.path().toStdString(), back)) << "a folder";
}

TEST(CrashHelperTest, OnlyTheSingleHelperArgumentStartsTheHelper)
{
    const char *helper[] = {"Ferlio", "--crashtrap-helper=/tmp/x"};
    EXPECT_EQ(HelperHandOverFile(2, helper), "/tmp/x");
    // One argument more makes it an ordinary start, even though the helper's argument is there.
    const char *install[] = {"Ferlio", "--crashtrap-helper=/tmp/x", "second"};
    EXPECT_EQ(HelperHandOverFile(3, install), "");
    const char *other[] = {"Ferlio", "/tmp/x"};
    EXPECT_EQ(HelperHandOverFile(2, other), "");
    // Parsing an argument list does not by itself mark the process as a helper.
    EXPECT_FALSE(IsHelperProcess());
}
