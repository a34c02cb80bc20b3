/*
 * Checks the text and naming helpers of the recorder as plain functions: file names from channel
 * titles, size and time counters, the list of recording formats, the save dialog's filter and the
 * clean-up of device and file names. They need no folder, encoder or sound device, so each test is
 * a set of inputs with exact expected results.
 */
#include "recording/recorder_texts.h"

#include <gtest/gtest.h>

namespace ferlio {
namespace {

// Characters not allowed in Windows file names are removed, not replaced, and the text from the
// last dot on is cut as an extension. "Talk.show.m3u" keeps "Talk.show", while ".hidden" leaves
// nothing, and then the separating space goes as well.
TEST(RecorderTexts, RecordingNameFromTheChannelTitle)
{
    const struct {
        std::string title;
        bool mp3;
        std::string expected;
    } cases[] = {
        {"News: Live*Radio", true, "News LiveRadio 2026-12-12 18.05.09.mp3"},
        {"Talk.show.m3u", false, "Talk.show 2026-12-12 18.05.09.wav"},
        {"a\\b/c:d*e?f\"g<h>i|j", true, "abcdefghij 2026-12-12 18.05.09.mp3"},
        {"", false, "2026-12-12 18.05.09.wav"},
        {".hidden", true, "2026-12-12 18.05.09.mp3"},
        {"Radio 1", true, "Radio 1 2026-12-12 18.05.09.mp3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeRecordFileName(c.title, "2026-12-12 18.05.09", c.mp3), c.expected) << c.title;
}

TEST(RecorderTexts, SizeAndTimeCounters)
{
    EXPECT_EQ(FormatSizeMB(58 + 10584000), "10.09 MB"); // one minute of 44100 Hz 16-bit stereo
    EXPECT_EQ(FormatSizeMB(58), "0.00 MB");
    EXPECT_EQ(FormatSizeMB(0), "0.00 MB");
    // A megabyte is 1048576 bytes here, so the added 524288 make exactly the half, and thousands
    // get a comma.
    EXPECT_EQ(FormatSizeMB(std::int64_t(1234) * 1048576 + 524288), "1,234.50 MB");
    // One byte short of a megabyte shows that the value is rounded, not cut.
    EXPECT_EQ(FormatSizeMB(std::int64_t(1048575)), "1.00 MB");
    EXPECT_EQ(FormatElapsed(0), "00:00:00");
    EXPECT_EQ(FormatElapsed(3599), "00:59:59");
    // 90061 seconds are 25 * 3600 + 61: hours run on past 24 and do not turn into days.
    EXPECT_EQ(FormatElapsed(90061), "25:01:01");
}

// Entries run through the rates in groups of four: 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit
// stereo. Entry 31 is 7 * 4 + 3, so the eighth rate, 44100 Hz, in 16-bit stereo.
TEST(RecorderTexts, TheFortyFormats)
{
    const struct {
        int entry;
        int rate, bits, channels;
        std::string text;
    } cases[] = {
        {0, 8000, 8, 1, "8000 Hz, 8Bit, Mono"},
        {4, 11025, 8, 1, "11025 Hz, 8Bit, Mono (Phone Quality)"},
        {16, 22050, 8, 1, "22050 Hz, 8Bit, Mono (FM Quality)"},
        {31, 44100, 16, 2, "44100 Hz, 16Bit, Stereo (CD Quality,Commend)"},
        {30, 44100, 16, 1, "44100 Hz, 16Bit, Mono"},
        {39, 96000, 16, 2, "96000 Hz, 16Bit, Stereo"},
    };
    for (const auto &c : cases) {
        const TRecordFormat format = RecordFormatOf(c.entry);
        EXPECT_EQ(SamplesPerSecValue(format.rate), c.rate) << c.entry;
        EXPECT_EQ(BitsperSampleValue(format.bits), c.bits) << c.entry;
        EXPECT_EQ(ChannelsValue(format.channels), c.channels) << c.entry;
        EXPECT_EQ(RecordFormatText(c.entry), c.text);
    }
}

TEST(RecorderTexts, SaveAsFilterPreselectsMp3)
{
    int index = 0;
    EXPECT_EQ(SaveAsFilter(false, index),
              "Wave Files (*.wav)|*.wav|MP3 Audio Files (*.mp3)|*.mp3|All Files (*.*)|*.*");
    // The index counts filter pairs from 1, so MP3 is second after Wave and becomes first when the
    // Wave pair is left out.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(SaveAsFilter(true, index), "MP3 Audio Files (*.mp3)|*.mp3|All Files (*.*)|*.*");
    EXPECT_EQ(index, 1);
}

TEST(RecorderTexts, NamesOfLinesAndFiles)
{
    // Case is ignored and the words may come in either order.
    EXPECT_EQ(ConnectionCaption("Stereo Mixer"), "Stereo Mix");
    EXPECT_EQ(ConnectionCaption("MIX stereo"), "Stereo Mix");
    EXPECT_EQ(ConnectionCaption("MicroPhone"), "Microphone");
    // Only the bare word is normalised; a name with anything added stays as it is.
    EXPECT_EQ(ConnectionCaption("Microphone 2"), "Microphone 2");
    EXPECT_EQ(ConnectionCaption("Line In"), "Line In");

    // Two leading dots are fine as part of a longer name; only "." and ".." themselves are
    // refused.
    for (const char *name : {"a.wav", "..a.mp3", "x"})
        EXPECT_TRUE(IsPlainFileName(name)) << name;
    // Both slash directions count as separators, whatever the platform.
    for (const char *name : {"", ".", "..", "../a.wav", "sub/a.wav", "c:\\a.wav", "/etc/passwd"})
        EXPECT_FALSE(IsPlainFileName(name)) << name;

    EXPECT_EQ(LowerExtension("Show.MP3"), ".mp3");
    // The dot belongs to the folder, so the file has no extension.
    EXPECT_EQ(LowerExtension("a.b/show"), "");
    EXPECT_EQ(LowerExtension("show"), "");
}

} // namespace
} // namespace ferlio
