#include "recording/wave_file_stream.h"

#include "foundation/log.h"
#include "recording/tests/recording_test_files.h"
#include "recording/wave_errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

std::string writeWithStream(const std::string &path, const TWaveFormat &format, const std::string &data)
{
    {
        TWaveFileStream stream(path, format, true);
        EXPECT_EQ(stream.Write(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    }
    return readBytes(path);
}

std::string readAllSamples(TWaveFileStream &stream)
{
    std::string all;
    char buffer[333];
    int n;
    while (!stream.EndOfData() && (n = stream.Read(buffer, sizeof buffer)) > 0)
        all.append(buffer, static_cast<std::size_t>(n));
    return all;
}

TEST(WaveFileStream, WritesTheFixedHeaderAndReadsBack)
{
    TempAppFolder folder;
    const std::string path = folder.file("a.wav");
    const TWaveFormat format = MakeWaveFormat(ctStereo, sp44k, bs16Bit);
    std::string data(1000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    const std::string bytes = writeWithStream(path, format, data);

    ASSERT_EQ(bytes.size(), 1058u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(4, 4), le32(1050));
    EXPECT_EQ(bytes.substr(8, 12), std::string("WAVEfmt ") + le32(18));
    const auto record = EncodeWaveFormat(format);
    EXPECT_EQ(bytes.substr(20, 18), std::string(record.begin(), record.end()));
    EXPECT_EQ(bytes.substr(38, 12), "fact" + le32(4) + le32(250));
    EXPECT_EQ(bytes.substr(50, 8), "data" + le32(1000));
    EXPECT_EQ(bytes.substr(58), data);

    TWaveFileStream reader(path, TWaveFormat {}, false);
    EXPECT_EQ(reader.Format(), format);
    EXPECT_EQ(reader.DataStart(), 58);
    EXPECT_EQ(reader.DataLength(), 1000);
    EXPECT_EQ(readAllSamples(reader), data);
    EXPECT_TRUE(reader.EndOfData());
    reader.Rewind();
    EXPECT_FALSE(reader.EndOfData());
    char first[4];
    EXPECT_EQ(reader.Read(first, 4), 4);
    EXPECT_EQ(std::string(first, 4), data.substr(0, 4));
    EXPECT_EQ(reader.Read(first, 0), -1);
}

TEST(WaveFileStream, DefaultFormatAndFormatRecord)
{
    const TWaveFormat def;
    EXPECT_EQ(def, MakeWaveFormat(ctStereo, sp44k, bs16Bit));
    EXPECT_EQ(def.avgBytesPerSec, 176400u);
    const TWaveFormat mono8 = MakeWaveFormat(ctMono, sp11k, bs8Bit);
    EXPECT_EQ(mono8.blockAlign, 1);
    EXPECT_EQ(mono8.avgBytesPerSec, 11025u);
    EXPECT_EQ(SamplesPerSecValue(sp96k), 96000);
    EXPECT_EQ(SamplesPerSecValue(sp12k), 12000);
}

TEST(WaveFileStream, OddDataLengthGetsAPadByte)
{
    TempAppFolder folder;
    const std::string path = folder.file("odd.wav");
    const std::string data(1001, 'x');
    const std::string bytes = writeWithStream(path, MakeWaveFormat(ctMono, sp8k, bs8Bit), data);
    ASSERT_EQ(bytes.size(), 1060u);
    EXPECT_EQ(bytes.substr(4, 4), le32(1052));
    EXPECT_EQ(bytes.substr(54, 4), le32(1001));
    EXPECT_EQ(bytes.back(), '\0');
    TWaveFileStream reader(path, TWaveFormat {}, false);
    EXPECT_EQ(readAllSamples(reader), data);
}

TEST(WaveFileStream, OtherProgramsReadOurFiles)
{
    if (!haveTool("/usr/bin/sox") || !haveTool("/usr/bin/ffprobe"))
        GTEST_SKIP() << "sox or ffprobe missing";
    TempAppFolder folder;
    const std::string path = folder.file("ours.wav");
    writeWithStream(path, MakeWaveFormat(ctStereo, sp22k, bs16Bit),
                    samplesAsBytes(sineSamples(22050, 2, 0.5, 440, 0.5)));
    const CommandResult sox = runCommand("sox --i " + quoted(path));
    ASSERT_EQ(sox.exitCode, 0) << sox.output;
    EXPECT_NE(sox.output.find("Channels       : 2"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("Sample Rate    : 22050"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("= 11025 samples"), std::string::npos) << sox.output;
    const CommandResult probe =
        runCommand("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,"
                   "duration_ts -of default=nw=1 " +
                   quoted(path));
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_EQ(probe.output, "codec_name=pcm_s16le\nsample_rate=22050\nchannels=2\nduration_ts=11025\n");
}

TEST(WaveFileStream, ReadsFilesOfOtherPrograms)
{
    if (!haveTool("/usr/bin/sox") || !haveTool("/usr/bin/ffmpeg"))
        GTEST_SKIP() << "sox or ffmpeg missing";
    TempAppFolder folder;
    struct Case {
        std::string command;
        TWaveFormat format;
        std::int64_t dataLength;
    } cases[] = {
        {"sox -n -r 16000 -c 1 -b 8 " + folder.file("sox.wav") + " synth 0.25 sine 300",
         MakeWaveFormat(ctMono, sp16k, bs8Bit), 4000},
        {"ffmpeg -v error -y -f lavfi -i sine=frequency=500:sample_rate=48000:duration=0.5 -ac 2 -c:a "
         "pcm_s16le "
         "-metadata title=T " +
             folder.file("ffmpeg.wav"),
         MakeWaveFormat(ctStereo, sp48k, bs16Bit), 96000},
    };
    for (const Case &c : cases) {
        const CommandResult made = runCommand(c.command);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    const std::string names[] = {"sox.wav", "ffmpeg.wav"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        TWaveFileStream reader(folder.file(names[i]), TWaveFormat {}, false);
        EXPECT_EQ(reader.Format().channels, cases[i].format.channels);
        EXPECT_EQ(reader.Format().samplesPerSec, cases[i].format.samplesPerSec);
        EXPECT_EQ(reader.Format().bitsPerSample, cases[i].format.bitsPerSample);
        EXPECT_EQ(reader.Format().blockAlign, cases[i].format.blockAlign);
        EXPECT_EQ(reader.DataLength(), cases[i].dataLength);
        EXPECT_EQ(static_cast<std::int64_t>(readAllSamples(reader).size()), cases[i].dataLength);
    }
}

TEST(WaveFileStream, ChunkWalk)
{
    TempAppFolder folder;
    const std::string fmt16 = le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    const std::string data = "abcdefgh";
    struct Case {
        const char *name;
        std::string bytes;
        std::uint16_t extraSize;
        std::string samples;
    } cases[] = {
        {"fmt of 16 bytes", "RIFF" + le32(0) + "WAVEfmt " + le32(16) + fmt16 + "data" + le32(8) + data, 0,
         data},
        {"fmt of 40 bytes skips 22",
         "RIFF" + le32(0) + "WAVEfmt " + le32(40) + fmt16 + le16(22) + std::string(22, 'z') + "data" +
             le32(8) + data,
         22, data},
        {"odd chunk is padded",
         "RIFF" + le32(0) + "WAVELIST" + le32(3) + "abc" + std::string(1, '\0') + "fmt " + le32(16) + fmt16 +
             "data" + le32(8) + data,
         0, data},
        {"data size honoured before a trailing chunk",
         "RIFF" + le32(0) + "WAVEfmt " + le32(16) + fmt16 + "data" + le32(4) + data.substr(0, 4) + "id3 " +
             le32(4) + "TAG!",
         0, data.substr(0, 4)},
        {"data size past the end",
         "RIFF" + le32(99999) + "WAVEfmt " + le32(16) + fmt16 + "data" + le32(99999) + data, 0, data},
        {"data size 0 of an unfinished recording",
         "RIFF" + le32(0) + "WAVEfmt " + le32(16) + fmt16 + "data" + le32(0) + data, 0, data},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(folder.file("c.wav"), c.bytes);
        TWaveFileStream reader(folder.file("c.wav"), TWaveFormat {}, false);
        EXPECT_EQ(reader.Format().samplesPerSec, 8000u);
        EXPECT_EQ(reader.Format().extraSize, c.extraSize);
        EXPECT_EQ(readAllSamples(reader), c.samples);
    }
}

TEST(WaveFileStream, RefusesBadFilesWithALogLine)
{
    TempAppFolder folder;
    ResetLogForTesting();
    const std::string fmt16 = le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    struct Case {
        const char *name;
        std::string bytes;
        const char *text;
    } cases[] = {
        {"not RIFF", "RIFX" + le32(0) + "WAVEfmt " + le32(16) + fmt16 + "data" + le32(0),
         kInvalidWaveFileText},
        {"RIFF of another form", "RIFF" + le32(0) + "AVI fmt " + le32(16) + fmt16, kInvalidWaveFileText},
        {"fmt of 2 bytes", "RIFF" + le32(0) + "WAVEfmt " + le32(2) + le16(1) + "data" + le32(0),
         kInvalidWaveFileText},
        {"no fmt before data", "RIFF" + le32(0) + "WAVEdata" + le32(4) + "abcd", kInvalidWaveFileText},
        {"zero channels", "RIFF" + le32(0) + "WAVEfmt " + le32(16) + std::string(16, '\0') + "data" + le32(0),
         kInvalidWaveFileText},
        {"cut inside the chunks", "RIFF" + le32(0) + "WAVEfmt " + le32(16) + fmt16.substr(0, 6),
         kStreamReadErrorText},
        {"chunk size past the end",
         "RIFF" + le32(0) + "WAVEfmt " + le32(16) + fmt16 + "LIST" + le32(0xFFFFFFF0u), kStreamReadErrorText},
        {"empty", "", kStreamReadErrorText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(folder.file("bad.wav"), c.bytes);
        try {
            TWaveFileStream reader(folder.file("bad.wav"), TWaveFormat {}, false);
            ADD_FAILURE() << "accepted";
        } catch (const EWaveFileException &e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(readBytes(folder.file("bad.wav")), c.bytes);
    }
    EXPECT_THROW(TWaveFileStream(folder.path(), TWaveFormat {}, false), EWaveFileException);
    EXPECT_THROW(TWaveFileStream(folder.file("missing.wav"), TWaveFormat {}, false), EWaveFileException);
    EXPECT_THROW(TWaveFileStream(folder.path(), TWaveFormat {}, true), EWaveFileException);
    const std::string errors = readBytes(ErrorLogFileName());
    EXPECT_NE(errors.find("fmt \" chunk of 2 bytes"), std::string::npos) << errors;
    EXPECT_NE(errors.find("not a regular file"), std::string::npos) << errors;
}

} // namespace
} // namespace ferlio
