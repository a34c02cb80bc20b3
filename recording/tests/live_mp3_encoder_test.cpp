/*
 * Checks the encoder that writes an MP3 while sound is still arriving: Start opens the file and
 * the coder's stream, Feed takes bytes in pieces of varying size, and Finish or Abort ends it. The
 * TLameCoder is handed in by reference and can serve several recordings in turn, so each ending
 * must leave its stream closed. The tests compare whole files for different piece sizes, measure
 * level and pitch of the result, and check which files survive an abort or a failed start.
 */
#include "recording/live_mp3_encoder.h"

#include "foundation/log.h"
#include "recording/tests/sound_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

// Encodes bytes handed over in pieces of the given size; returns the file's bytes.
std::string encodeInPieces(TLameCoder &coder, const std::string &path, const TWaveFormat &format,
                           const std::string &bytes, std::size_t piece)
{
    // A new encoder on the shared coder for each call, so nothing buffered from one run can reach
    // the next.
    TLiveMp3Encoder encoder(coder);
    encoder.Start(path, format);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        // The last piece is shortened to what is left, so the input length need not be a multiple
        // of the piece size.
        const std::size_t n = std::min(piece, bytes.size() - at);
        encoder.Feed(reinterpret_cast<const std::uint8_t *>(bytes.data() + at), static_cast<int>(n));
    }
    encoder.Finish();
    EXPECT_FALSE(encoder.Open());
    // The size is compared after Finish, when the reported count must include the flushed end of
    // the stream.
    EXPECT_EQ(encoder.FileSize(), static_cast<std::int64_t>(std::filesystem::file_size(path)));
    return readBytes(path);
}

TEST(LiveMp3Encoder, PiecesOfAnySizeGiveTheSameFile)
{
    EncoderFolder folder;
    TLameCoder coder;
    const TWaveFormat format = MakeWaveFormat(ctStereo, sp44k, bs16Bit);
    // 2.3 s: the last chunk is a short one.
    const std::string bytes = samplesAsBytes(sineSamples(44100, 2, 2.3, 1000, 0.5));
    // 176400 bytes are one second of 16-bit stereo at 44100 Hz. This result is the reference for
    // the other two.
    const std::string whole = encodeInPieces(coder, folder.file("seconds.mp3"), format, bytes, 176400);
    // 4002 is not a multiple of the 4-byte stereo frame, so pieces end between left and right
    // samples and the encoder must carry the rest over.
    EXPECT_EQ(encodeInPieces(coder, folder.file("small.mp3"), format, bytes, 4002), whole);
    // 18438 bytes are four chunks of 4608 bytes plus 6, so one call has to encode several chunks
    // and keep a remainder.
    EXPECT_EQ(encodeInPieces(coder, folder.file("odd.mp3"), format, bytes, 9218 * 2 + 2), whole);
    const SoxStat stat = mp3Stat(folder.file("seconds.mp3"), "trim 0.5 1");
    // 0.354 is the RMS level of a sine with peak 0.5. Trimming off the first half second keeps the
    // start-up out of the measurement.
    EXPECT_NEAR(stat.rms, 0.354, 0.03);
    EXPECT_NEAR(stat.frequency, 1000, 30);
    EXPECT_GE(mp3Stat(folder.file("seconds.mp3")).seconds, 2.3);
}

// The coder takes 16-bit samples, so unsigned 8-bit input has to be converted on the way. A wrong
// offset or scale would show in the level, a wrong sample count in the frequency.
TEST(LiveMp3Encoder, EightBitSoundIsWidened)
{
    EncoderFolder folder;
    TLameCoder coder;
    std::string bytes;
    for (std::int16_t v : sineSamples(22050, 1, 1.5, 500, 0.5))
        bytes.push_back(static_cast<char>((v >> 8) + 128));
    encodeInPieces(coder, folder.file("eight.mp3"), MakeWaveFormat(ctMono, sp22k, bs8Bit), bytes, 22050);
    const auto probe = probeStream(folder.file("eight.mp3"));
    EXPECT_EQ(probe.at("sample_rate"), "22050");
    EXPECT_EQ(probe.at("channels"), "1");
    const SoxStat stat = mp3Stat(folder.file("eight.mp3"), "trim 0.3 1");
    EXPECT_NEAR(stat.rms, 0.354, 0.03);
    EXPECT_NEAR(stat.frequency, 500, 25);
}

TEST(LiveMp3Encoder, AbortDeletesOnlyTheFileBeingWritten)
{
    EncoderFolder folder;
    TLameCoder coder;
    const TWaveFormat format = MakeWaveFormat(ctStereo, sp44k, bs16Bit);
    TLiveMp3Encoder encoder(coder);
    encoder.Start(folder.file("done.mp3"), format);
    // Finish ends the encoder's hold on the file, which makes the following Abort harmless to it.
    encoder.Finish();
    encoder.Abort(); // a later start that fails must not take the finished recording with it
    EXPECT_TRUE(std::filesystem::exists(folder.file("done.mp3")));

    // The same encoder can be started again after Finish. This time the file is still open, so
    // Abort must close the coder's stream and remove the file.
    encoder.Start(folder.file("aborted.mp3"), format);
    EXPECT_TRUE(coder.StreamOpen());
    encoder.Abort();
    EXPECT_FALSE(coder.StreamOpen());
    EXPECT_FALSE(std::filesystem::exists(folder.file("aborted.mp3")));
}

// The parent folder does not exist, so the file cannot be created. Start must then throw, log the
// failure and leave neither the encoder nor the coder's stream open.
TEST(LiveMp3Encoder, AFileThatCannotBeMadeFailsTheStart)
{
    EncoderFolder folder;
    ResetLogForTesting();
    TLameCoder coder;
    TLiveMp3Encoder encoder(coder);
    EXPECT_THROW(encoder.Start(folder.file("no/such/folder.mp3"), MakeWaveFormat(ctStereo, sp44k, bs16Bit)),
                 ELameError);
    EXPECT_FALSE(encoder.Open());
    EXPECT_FALSE(coder.StreamOpen());
    EXPECT_NE(readBytes(ErrorLogFileName()).find("TLiveMp3Encoder("), std::string::npos);
}

} // namespace
} // namespace ferlio
