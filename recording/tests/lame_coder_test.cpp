/*
 * Checks the MP3 coder both as a stream driven chunk by chunk and as a batch converter that takes
 * input and output file lists and reports through callbacks. Tests that encode set up an
 * EncoderFolder before constructing a TLameCoder, because the constructor throws when the library
 * cannot be loaded. Audio tests write a sine of known level, convert it, decode the result with
 * external tools and compare the level, since lossy output cannot be compared byte for byte.
 * Cancelling and failing must both leave the coder with no open stream.
 */
#include "recording/lame_coder.h"

#include "foundation/log.h"

#include "recording/tests/recording_test_files.h"
#include "recording/wave_file_stream.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

// Samples are interleaved by channel. The format fields stay 0 when ffprobe prints nothing usable,
// so a failed decode shows up as a mismatch in the caller's expectations.
struct Decoded {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

// Decodes an MP3 with ffmpeg: format from ffprobe, samples as 16-bit.
Decoded decodeMp3(const std::string &path)
{
    Decoded decoded;
    // With wrappers and keys switched off, ffprobe prints the bare values on separate lines,
    // sample rate first. The sscanf below relies on that order, and its %d skips the line break
    // between them.
    const CommandResult probe = runCommand("ffprobe -v error -select_streams a:0 -show_entries "
                                           "stream=sample_rate,channels -of default=nw=1:nk=1 " +
                                           quoted(path));
    std::sscanf(probe.output.c_str(), "%d %d", &decoded.sampleRate, &decoded.channels);
    const std::string raw = path + ".raw";
    runCommand("ffmpeg -v error -y -i " + quoted(path) + " -f s16le -c:a pcm_s16le " + quoted(raw));
    const std::string bytes = readBytes(raw);
    // Two bytes make one sample, and an odd trailing byte is dropped by the division. The copy
    // takes its length from the resized vector, so it cannot run past either buffer.
    decoded.samples.resize(bytes.size() / 2);
    std::memcpy(decoded.samples.data(), bytes.data(), decoded.samples.size() * 2);
    return decoded;
}

// Writes a 16-bit 440 Hz sine at a rate given as a plain number, so that callers are not tied to
// the rate enumeration.
void writeSineWav(const std::string &path, int rate, int channels, double seconds, double peak)
{
    // sp44k is only a starting value. The real rate replaces it below, and the byte rate has to be
    // recomputed with it: 8000 Hz mono has a block of 2 bytes and so 16000 bytes per second. The
    // block size itself does not depend on the rate.
    TWaveFormat format = MakeWaveFormat(channels == 1 ? ctMono : ctStereo, sp44k, bs16Bit);
    format.samplesPerSec = static_cast<std::uint32_t>(rate);
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    TWaveFileStream stream(path, format, true);
    const std::string bytes = samplesAsBytes(sineSamples(rate, channels, seconds, 440, peak));
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
}

// A plain TempAppFolder provides no encoder library, so construction itself must throw, with this
// exact text, and leave a line in the error log. The log is reset first so that an earlier test's
// entry cannot satisfy the search.
TEST(LameCoder, MissingLibraryRefusesCreation)
{
    TempAppFolder folder;
    ResetLogForTesting();
    try {
        TLameCoder coder;
        FAIL() << "created without the library";
    } catch (const ELameError &e) {
        EXPECT_STREQ(e.what(), "Load LAME_ENC.DLL Error!");
    }
    EXPECT_NE(readBytes(ErrorLogFileName()).find("TLameCoder: "), std::string::npos);
}

// A chunk counts samples over all channels, not frames. Mode 0 is stereo and mode 3 mono here:
// 44100 Hz stereo gives 1152 * 2 = 2304, while 22050 Hz mono gives 576, because the MPEG versions
// for lower rates use half-length Layer III frames.
TEST(LameCoder, ChunkSizesAndVersion)
{
    EncoderFolder folder;
    TLameCoder coder;
    EXPECT_EQ(coder.LameVersion().MajorVersion, 3);
    EXPECT_EQ(coder.LameVersion().DLLMajorVersion, 1);
    struct Case {
        int rate;
        int mode;
        std::uint32_t samplesPerChunk;
    } cases[] = {{44100, 0, 2304}, {22050, 3, 576}, {8000, 0, 1152}, {48000, 3, 1152}};
    for (const Case &c : cases) {
        // Rate and mode are set before InitStream, which fixes the chunk size for the stream.
        // Closing at the end of each round lets the same coder start again with other settings.
        coder.SampleRate = c.rate;
        coder.Mode = c.mode;
        ASSERT_EQ(coder.InitStream(), 0);
        EXPECT_EQ(coder.SamplesPerChunk(), c.samplesPerChunk) << c.rate;
        EXPECT_GE(coder.OutputBufferSize(), 7200u);
        coder.CloseStream();
    }
    // The VBR switch must carry the header flag along in both directions.
    coder.SetEnableVBR(true);
    EXPECT_TRUE(coder.WriteVBRHeader);
    coder.SetEnableVBR(false);
    EXPECT_FALSE(coder.WriteVBRHeader);
}

// Walks the call order of a live stream: InitStream, full chunks, one shorter remainder,
// DeinitStream for what the encoder still holds, then CloseStream. Output is appended after each
// call because the same buffer is reused.
TEST(LameCoder, LiveStreamTakesAtMostOneChunk)
{
    EncoderFolder folder;
    TLameCoder coder;
    ASSERT_EQ(coder.InitStream(), 0);
    const auto samples = sineSamples(44100, 2, 0.2, 440, 0.5);
    std::vector<std::uint8_t> output(coder.OutputBufferSize());
    std::uint32_t written = 0;
    std::string mp3;
    std::size_t at = 0;
    // Stops while less than a full chunk is left. With 2304-sample chunks, 17640 samples (0.2 s of
    // stereo) give seven chunks, and at ends on 16128 with 1512 samples still to encode.
    for (; at + coder.SamplesPerChunk() <= samples.size(); at += coder.SamplesPerChunk()) {
        ASSERT_EQ(coder.EncodeChunk(samples.data() + at, output.data(), written), 0);
        mp3.append(reinterpret_cast<char *>(output.data()), written);
    }
    // One stereo frame more than a chunk must be refused. The stream has to survive the refusal,
    // as the remainder is encoded right after it.
    EXPECT_NE(coder.EncodeSamples(samples.data(), coder.SamplesPerChunk() + 2, output.data(), written), 0);
    ASSERT_EQ(coder.EncodeSamples(samples.data() + at, static_cast<std::uint32_t>(samples.size() - at),
                                  output.data(), written),
              0);
    mp3.append(reinterpret_cast<char *>(output.data()), written);
    // The flush can return bytes of its own, so they are appended too; without them the end of the
    // sound would be missing.
    ASSERT_EQ(coder.DeinitStream(output.data(), written), 0);
    mp3.append(reinterpret_cast<char *>(output.data()), written);
    coder.CloseStream();
    EXPECT_FALSE(coder.StreamOpen());
    ASSERT_GT(mp3.size(), 1000u);
    // An MPEG frame starts with sync bits that are all ones, so the first byte must be 0xFF.
    EXPECT_EQ(static_cast<unsigned char>(mp3[0]), 0xFF);
}

// Every rate the recorder offers, in both channel counts, through the file conversion; the decoded
// level matches the source's.
TEST(LameCoder, EncodesEveryRecorderRateToMatchingAudio)
{
    if (!haveTool("/usr/bin/ffmpeg") || !haveTool("/usr/bin/ffprobe"))
        GTEST_SKIP() << "ffmpeg missing";
    EncoderFolder folder;
    TLameCoder coder;
    // Settings the files override.
    coder.SampleRate = 44100;
    // If these values were used instead of each file's own header, the mono cases and the rates
    // other than 44100 would fail below.
    coder.Mode = 0;
    // Only 96000 Hz changes its rate, as MP3 goes no higher than 48000 Hz.
    struct Case {
        int rate;
        int channels;
        int expectedRate;
    } cases[] = {{8000, 1, 8000},   {11025, 2, 11025}, {12000, 1, 12000}, {16000, 2, 16000},
                 {22050, 1, 22050}, {24000, 2, 24000}, {32000, 1, 32000}, {44100, 2, 44100},
                 {48000, 1, 48000}, {96000, 2, 48000}};
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.rate) + "_" + std::to_string(c.channels);
        // Input and output lists are matched by position, so both grow together in the loop.
        writeSineWav(folder.file(name + ".wav"), c.rate, c.channels, 1.0, 0.5);
        coder.InputFiles.push_back(folder.file(name + ".wav"));
        coder.OutputFiles.push_back(folder.file(name + ".mp3"));
    }
    int ended = 0;
    coder.OnEndFile = [&](TLameCoder &, int, const std::string &) { ++ended; };
    coder.EncodeFiles();
    EXPECT_EQ(ended, static_cast<int>(std::size(cases)));
    EXPECT_FALSE(coder.StreamOpen());
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.rate) + "_" + std::to_string(c.channels);
        SCOPED_TRACE(name);
        const Decoded decoded = decodeMp3(folder.file(name + ".mp3"));
        EXPECT_EQ(decoded.sampleRate, c.expectedRate);
        EXPECT_EQ(decoded.channels, c.channels);
        // Skip the encoder's start-up delay and the fade-out at the end.
        const std::size_t frames = decoded.samples.size() / std::max(1, c.channels);
        // The source lasts one second, so at least nine tenths of it must come back: more than
        // 7200 frames at 8000 Hz, for example. It also makes sure that the window below is not
        // empty.
        ASSERT_GT(frames, static_cast<std::size_t>(c.expectedRate) * 9 / 10);
        // The middle half is measured. Dividing before multiplying by the channel count keeps the
        // start on a frame boundary, so a stereo window begins with the left sample.
        const std::size_t from = frames / 4 * c.channels, count = frames / 2 * c.channels;
        // A sine with peak 0.5 has an RMS level of 0.5 / sqrt(2), about 0.354.
        EXPECT_NEAR(rmsLevel(decoded.samples.data() + from, count), 0.5 / std::sqrt(2.0), 0.02);
        if (haveTool("/usr/bin/mpg123")) {
            // A second, independent decoder.
            const std::string raw = folder.file(name + ".mpg123.raw");
            const CommandResult r =
                runCommand("mpg123 -q -s " + quoted(folder.file(name + ".mp3")) + " > " + quoted(raw));
            ASSERT_EQ(r.exitCode, 0) << r.output;
            const std::string bytes = readBytes(raw);
            std::vector<std::int16_t> samples(bytes.size() / 2);
            std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
            // The window was computed from ffmpeg's output, and another decoder may give a
            // different length, so it is checked before the samples are read.
            ASSERT_GE(samples.size(), from + count);
            EXPECT_NEAR(rmsLevel(samples.data() + from, count), 0.5 / std::sqrt(2.0), 0.02);
        }
    }
}

// Covers input with a plain 16-bit header, 8-bit samples, no header at all and no samples.
// OutputFiles stays empty, so the end events also show how the output names are derived: the input
// name with its extension replaced by .mp3.
TEST(LameCoder, ConvertsCanonicalEightBitAndRawFiles)
{
    if (!haveTool("/usr/bin/ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    EncoderFolder folder;
    const auto sine = sineSamples(22050, 1, 1.0, 440, 0.5);
    writeBytes(folder.file("canonical.wav"), canonicalWav(22050, 1, 16, samplesAsBytes(sine)));
    std::string eight;
    // 8-bit WAV samples are unsigned with silence at 128, so the high byte is kept and shifted up:
    // -16384 becomes -64 + 128 = 64.
    for (std::int16_t s : sine)
        eight.push_back(static_cast<char>((s >> 8) + 128));
    writeBytes(folder.file("eight.wav"), canonicalWav(22050, 1, 8, eight));
    writeBytes(folder.file("audio.raw"), samplesAsBytes(sine));
    writeBytes(folder.file("empty.wav"), canonicalWav(22050, 1, 16, ""));

    TLameCoder coder;
    coder.SampleRate = 22050; // the raw file's format
    // Mono, matching the sine. A raw file has no header to override these two settings.
    coder.Mode = 3;
    coder.InputFiles = {folder.file("canonical.wav"), folder.file("eight.wav"), folder.file("audio.raw"),
                        folder.file("empty.wav")};
    std::vector<std::string> events;
    coder.OnBeginProcess = [&](TLameCoder &) { events.push_back("begin"); };
    coder.OnBeginFile = [&](TLameCoder &, int i, const std::string &) {
        events.push_back("file" + std::to_string(i));
    };
    coder.OnEndFile = [&](TLameCoder &, int i, const std::string &name) {
        events.push_back("end" + std::to_string(i) + " " + std::filesystem::path(name).filename().string());
    };
    coder.OnEndProcess = [&](TLameCoder &) { events.push_back("done"); };
    int lastPercent = -1;
    coder.OnProgress = [&](TLameCoder &, int percent) { lastPercent = percent; };
    coder.EncodeFiles();
    // The order matters as much as the content: begin and done frame the whole batch once, and the
    // empty file still gets its own pair of events.
    EXPECT_EQ(events,
              (std::vector<std::string> {"begin", "file0", "end0 canonical.mp3", "file1", "end1 eight.mp3",
                                         "file2", "end2 audio.mp3", "file3", "end3 empty.mp3", "done"}));
    EXPECT_EQ(lastPercent, 100);
    for (const char *name : {"canonical.mp3", "eight.mp3", "audio.mp3"}) {
        SCOPED_TRACE(name);
        const Decoded decoded = decodeMp3(folder.file(name));
        EXPECT_EQ(decoded.sampleRate, 22050);
        // One second at 22050 Hz, so samples 5000 to 15000 lie well inside the sound, away from
        // the start-up delay and the end.
        ASSERT_GT(decoded.samples.size(), 20000u);
        EXPECT_NEAR(rmsLevel(decoded.samples.data() + 5000, 10000), 0.5 / std::sqrt(2.0), 0.02);
    }
    // No samples: only what the flush gives.
    EXPECT_LT(std::filesystem::file_size(folder.file("empty.mp3")), 2000u);
}

// Cancelling from inside a progress callback stops the whole batch: the first output stays as a
// partial file, the second is never created, and neither the file nor the process end event fires.
TEST(LameCoder, CancelLeavesATruncatedFileAndNoEndEvents)
{
    EncoderFolder folder;
    writeSineWav(folder.file("long.wav"), 44100, 2, 3.0, 0.5);
    TLameCoder coder;
    coder.InputFiles = {folder.file("long.wav"), folder.file("long.wav")};
    coder.OutputFiles = {folder.file("a.mp3"), folder.file("b.mp3")};
    bool ended = false;
    coder.OnEndFile = [&](TLameCoder &, int, const std::string &) { ended = true; };
    coder.OnEndProcess = [&](TLameCoder &) { ended = true; };
    coder.OnProgress = [&](TLameCoder &sender, int percent) {
        if (percent >= 50)
            sender.Cancel();
    };
    coder.EncodeFiles();
    EXPECT_FALSE(ended);
    EXPECT_FALSE(coder.StreamOpen());
    EXPECT_GT(std::filesystem::file_size(folder.file("a.mp3")), 0u);
    // Three seconds at 128 kbit/s are 48000 bytes, and three quarters of that is 36000. A cancel
    // at 50 percent should leave roughly 24000, so the limit leaves room for buffering.
    EXPECT_LT(std::filesystem::file_size(folder.file("a.mp3")), 3 * 128000 / 8 * 3 / 4);
    EXPECT_FALSE(std::filesystem::exists(folder.file("b.mp3")));
}

// Each case uses a fresh coder and must end in ELameError with the exact text, whether the fault
// lies in opening, parsing, reading or creating a file, and with the stream closed.
TEST(LameCoder, FailuresRaiseTheirTextAndCloseTheStream)
{
    EncoderFolder folder;
    writeSineWav(folder.file("shrinks.wav"), 44100, 2, 1.0, 0.5);
    writeBytes(folder.file("float.wav"), canonicalWav(44100, 1, 32, std::string(400, '\0')));
    // The file is rewritten with its format tag changed; in a canonical header the tag sits at
    // byte 20, right after the "fmt " chunk's id and size.
    writeBytes(folder.file("float.wav"), [&] {
        std::string b = readBytes(folder.file("float.wav"));
        b[20] = 3; // IEEE float
        return b;
    }());
    // A complete RIFF header with no chunks after it, so the search for the format runs into the
    // end of the file.
    writeBytes(folder.file("bad.wav"), "RIFF" + le32(4) + "WAVE");
    struct Case {
        std::string input;
        std::string output;
        const char *text;
    } cases[] = {
        {folder.file("shrinks.wav"), folder.file("s.mp3"), "Read Error"},
        {folder.file("float.wav"), folder.file("f.mp3"), "Unsupported WAV format"},
        {folder.file("bad.wav"), folder.file("b.mp3"), "Stream read error"},
        {folder.file("missing.wav"), folder.file("m.mp3"), "Cannot open file: No such file or directory"},
        {folder.path(), folder.file("d.mp3"), "Cannot open file: Is a directory"},
        {folder.file("shrinks.wav"), folder.path(), "Cannot create file: Is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TLameCoder coder;
        coder.InputFiles = {c.input};
        coder.OutputFiles = {c.output};
        // Cuts the source short while it is being converted, so that a later read gets less than
        // the header promised. This is what produces "Read Error" in the first case.
        coder.OnProgress = [&](TLameCoder &, int) {
            std::filesystem::resize_file(folder.file("shrinks.wav"), 10000);
        };
        try {
            coder.EncodeFiles();
            ADD_FAILURE() << "no error";
        } catch (const ELameError &e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_FALSE(coder.StreamOpen());
        // Restores the full length, because the last case uses the same input and must fail on its
        // output path only.
        writeSineWav(folder.file("shrinks.wav"), 44100, 2, 1.0, 0.5);
    }
}

// Streams are closed after every file, so the library never runs out of them.
TEST(LameCoder, ManyFilesDoNotExhaustTheLibrary)
{
    EncoderFolder folder;
    writeBytes(folder.file("empty.wav"), canonicalWav(8000, 1, 16, ""));
    TLameCoder coder;
    int ended = 0;
    coder.OnEndFile = [&](TLameCoder &, int, const std::string &) { ++ended; };
    // The same pair is repeated 300 times. With no samples to encode, the run is almost entirely
    // opening, flushing and closing streams.
    coder.InputFiles.assign(300, folder.file("empty.wav"));
    coder.OutputFiles.assign(300, folder.file("empty.mp3"));
    coder.EncodeFiles();
    EXPECT_EQ(ended, 300);
}

} // namespace
} // namespace ferlio
