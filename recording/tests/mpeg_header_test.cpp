/*
 * Checks the scan that finds the first real MPEG audio frame in a file and fills TMPEGData from
 * it. Most inputs are built byte by byte from a FrameSpec, with junk, false syncs, oversized tags
 * or Xing headers placed around or inside the frames. A sync counts only if another frame follows
 * where its length says, which is why the files hold at least two frames. The last test closes the
 * loop by reading files made by TLameCoder.
 */
#include "recording/mpeg_header.h"

#include "foundation/log.h"
#include "recording/lame_coder.h"
#include "recording/tests/recording_test_files.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

TEST(MpegHeader, FrameLengthsOfEveryVersionAndLayer)
{
    TempAppFolder folder;
    struct Case {
        FrameSpec spec;
        TMPEGVersion version;
        int bitRate;
        int sampleRate;
        int frameLength;
    } cases[] = {
        {{3, 3, 9, 0, false, 0}, mv1, 128, 44100, 417}, {{3, 3, 9, 0, true, 0}, mv1, 128, 44100, 418},
        {{2, 3, 8, 0, false, 3}, mv2, 64, 22050, 208},  {{0, 3, 4, 2, false, 3}, mv25, 32, 8000, 288},
        {{3, 1, 1, 0, false, 0}, mv1, 32, 44100, 32},   {{3, 2, 8, 1, false, 0}, mv1, 128, 48000, 384},
        {{2, 1, 1, 2, true, 0}, mv2, 32, 16000, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frameLength);
        // The seven leading bytes put the first frame off the start of the file, and the second
        // frame confirms the first.
        std::string bytes = "garbage" + frame(c.spec, c.frameLength) + frame(c.spec, c.frameLength);
        writeBytes(folder.file("f.mp3"), bytes);
        TMPEGData data;
        ASSERT_EQ(ReadMPEGData(data, folder.file("f.mp3")), 0);
        EXPECT_EQ(data.Version, c.version);
        EXPECT_EQ(data.Layer, c.spec.layer);
        EXPECT_EQ(data.BitRate, c.bitRate);
        EXPECT_EQ(data.SampleRate, c.sampleRate);
        EXPECT_EQ(data.FrameLength, c.frameLength);
        // Mode 3 in the header means a single channel; the cases use no other mode than 0 besides
        // it.
        EXPECT_EQ(data.ChannelMode, c.spec.mode == 3 ? cmSingleChannel : cmStereo);
        EXPECT_EQ(data.Padding, c.spec.padding);
        EXPECT_FALSE(data.Protection);
        EXPECT_EQ(data.FileSize, static_cast<std::int64_t>(bytes.size()));
        // Whole seconds, rounded down, over the full file size with the leading bytes included:
        // 841 bytes at 128 kbit/s are 6728 / 128000 = 0.
        EXPECT_EQ(data.Length, static_cast<int>(bytes.size() * 8 / (c.bitRate * 1000)));
    }
}

// The false header is well formed by itself and can be rejected only by looking where its next
// frame should be.
TEST(MpegHeader, ASyncFollowedByGarbageIsSkipped)
{
    TempAppFolder folder;
    const FrameSpec fake {3, 3, 14, 0, false, 0}; // 320 kbit/s: 1044 bytes
    const FrameSpec real {3, 3, 9, 0, false, 0};
    // The false frame would end at byte 1044, inside the filler, which reaches up to byte 1104.
    // The first real frame starts there.
    std::string bytes = headerBytes(fake) + std::string(1100, '\x01') + frame(real, 417) + frame(real, 417);
    writeBytes(folder.file("f.mp3"), bytes);
    TMPEGData data;
    ASSERT_EQ(ReadMPEGData(data, folder.file("f.mp3")), 0);
    EXPECT_EQ(data.BitRate, 128);
    EXPECT_EQ(data.FrameLength, 417);
}

// The scan walks through a tag whose size claims far more than the file holds.
TEST(MpegHeader, ATagClaimingGigabytesIsScannedThrough)
{
    TempAppFolder folder;
    const FrameSpec spec {3, 3, 9, 0, false, 0};
    // The explicit length 4 is needed because a literal with zero bytes would otherwise be cut at
    // the first one. An ID3v2 size holds seven bits per byte, so the second value is the largest
    // legal one, about 268 million, and the first has a bit set that the format does not allow.
    for (const std::string &size : {std::string("\x80\0\0\0", 4), std::string("\x7F\x7F\x7F\x7F", 4)}) {
        const std::string bytes = "ID3\x03" + std::string(2, '\0') + size + std::string(300, '\0') +
                                  frame(spec, 417) + frame(spec, 417);
        writeBytes(folder.file("t.mp3"), bytes);
        TMPEGData data;
        ASSERT_EQ(ReadMPEGData(data, folder.file("t.mp3")), 0);
        EXPECT_EQ(data.BitRate, 128);
        EXPECT_EQ(data.FileSize, static_cast<std::int64_t>(bytes.size()));
    }
}

// A Xing header may replace the bit rate with an average, but only if it has all its fields and a
// believable frame count; otherwise the nominal rate stays. The encoder name is expected to differ
// between these situations.
TEST(MpegHeader, XingHeaders)
{
    TempAppFolder folder;
    // The flag bits in the last byte say which fields follow; 0x0F marks all four as present.
    const std::string xingAll = "Xing" + std::string("\0\0\0\x0F", 4);
    // The offset counts from the start of the frame: 4 header bytes plus the side information, 32
    // bytes for MPEG-1 stereo and 9 for MPEG-2 mono. A bitRate of 0 stands for the nominal rate of
    // the version, worked out at the end of the loop.
    struct Case {
        const char *name;
        FrameSpec spec;
        int frameLength;
        int offset;
        std::string xing;
        std::uint32_t frames;
        int bitRate;
        const char *encoder;
    } cases[] = {
        {"MPEG-1 stereo", {3, 3, 9, 0, false, 0}, 417, 36, xingAll, 10, 0, "Audio Catalyst VBR"},
        {"MPEG-2 mono", {2, 3, 8, 0, false, 3}, 208, 13, xingAll, 10, 0, "Audio Catalyst VBR"},
        {"zero frames", {3, 3, 9, 0, false, 0}, 417, 36, xingAll, 0, 128, "Xing 2.20"},
        {"more frames than bytes",
         {3, 3, 9, 0, true, 0},
         418,
         36,
         xingAll,
         0xFFFFFFF0u,
         128,
         "Audio Catalyst VBR"},
        {"not all fields",
         {3, 3, 9, 0, false, 0},
         417,
         36,
         "Xing" + std::string("\0\0\0\x03", 4),
         10,
         128,
         "Xing 2.20"},
        {"none", {3, 3, 9, 0, false, 0}, 417, 36, "", 0, 128, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The frame count is stored with the highest byte first, right after the flags.
        const std::string tag = c.xing.empty()
                                    ? ""
                                    : c.xing + std::string({char(c.frames >> 24), char(c.frames >> 16),
                                                            char(c.frames >> 8), char(c.frames)});
        // The header's 4 bytes come from frame(), so the zero filling in front of the tag is that
        // much shorter than the offset.
        std::string bytes = frame(c.spec, c.frameLength, std::string(c.offset - 4, '\0') + tag);
        for (int i = 0; i < 9; ++i)
            bytes += frame(c.spec, c.frameLength);
        writeBytes(folder.file("x.mp3"), bytes);
        TMPEGData data;
        ASSERT_EQ(ReadMPEGData(data, folder.file("x.mp3")), 0);
        EXPECT_EQ(data.Encoder, c.encoder);
        // Ten frames of the nominal size average back to the nominal bit rate.
        EXPECT_EQ(data.BitRate, c.bitRate ? c.bitRate : (c.spec.versionBits == 3 ? 128 : 64));
    }
}

// A file that cannot be read returns the system's error number, while a readable file without a
// usable frame returns -1.
TEST(MpegHeader, FailureResults)
{
    TempAppFolder folder;
    ResetLogForTesting();
    TMPEGData data;
    EXPECT_EQ(ReadMPEGData(data, folder.file("missing.mp3")), ENOENT);
    EXPECT_EQ(ReadMPEGData(data, folder.path()), EISDIR);
    writeBytes(folder.file("empty.mp3"), "");
    EXPECT_EQ(ReadMPEGData(data, folder.file("empty.mp3")), -1);
    // A valid header with a single byte after it: the frame is cut off and no second one can
    // confirm it.
    writeBytes(folder.file("five.mp3"), std::string("\xFF\xFB\x90\x00\x00", 5));
    EXPECT_EQ(ReadMPEGData(data, folder.file("five.mp3")), -1);
    // Sync bits match at nearly every position, but a header of all ones has an invalid bit rate
    // index, so the scan must go to the end and give up.
    writeBytes(folder.file("noise.mp3"), std::string(100000, '\xFF'));
    EXPECT_EQ(ReadMPEGData(data, folder.file("noise.mp3")), -1);
    EXPECT_EQ(data.BitRate, 0);
    const std::string log = readBytes(LogFileName());
    EXPECT_NE(log.find("ReadMPEGData(" + folder.file("noise.mp3") + "): no MPEG audio frame"),
              std::string::npos)
        << log;
}

// Files of our own encoder below 32 kHz are MPEG-2 and 2.5; their frames must be found too.
TEST(MpegHeader, ReadsOurEncodersFiles)
{
    EncoderFolder folder;
    TLameCoder coder;
    struct Case {
        int rate;
        TMPEGVersion version;
        int maxBitRate;
    } cases[] = {{8000, mv25, 64}, {22050, mv2, 128}, {44100, mv1, 128}};
    // All files go through one coder in a single batch, with rate and channels taken from the WAV
    // headers.
    for (const Case &c : cases) {
        const std::string name = folder.file(std::to_string(c.rate));
        writeBytes(name + ".wav",
                   canonicalWav(c.rate, 2, 16, samplesAsBytes(sineSamples(c.rate, 2, 1.0, 440, 0.5))));
        coder.InputFiles.push_back(name + ".wav");
        coder.OutputFiles.push_back(name + ".mp3");
    }
    coder.EncodeFiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        TMPEGData data;
        ASSERT_EQ(ReadMPEGData(data, folder.file(std::to_string(c.rate) + ".mp3")), 0);
        EXPECT_EQ(data.Version, c.version);
        EXPECT_EQ(data.Layer, 3);
        EXPECT_EQ(data.SampleRate, c.rate);
        // The 8000 Hz file is expected at 64 kbit/s, where the other two reach 128.
        EXPECT_EQ(data.BitRate, c.maxBitRate);
        EXPECT_TRUE(data.Protection);
        EXPECT_EQ(data.ChannelMode, cmStereo);
    }
}

} // namespace
} // namespace ferlio
