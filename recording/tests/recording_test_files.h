#pragma once

// Shared by the tests of this folder: a temporary application folder, small files made in it,
// generated sound and the command-line tools used as independent checks.

#include "foundation/app_paths.h"

#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ferlio::testing {

// A fresh folder, made the application folder.
class TempAppFolder {
public:
    TempAppFolder() { SetAppPathForTesting(path()); }
    std::string path() const { return dir_.path().toStdString() + "/"; }
    std::string file(const std::string &name) const { return path() + name; }

private:
    QTemporaryDir dir_;
};

// An application folder holding the encoder library, as the build's application folder does.
class EncoderFolder : public TempAppFolder {
public:
    EncoderFolder()
    {
        std::filesystem::copy_file(std::string(FERLIO_BINARY_DIR) + "/app/liblame_enc.so",
                                   file("liblame_enc.so"));
    }
};

inline void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string le32(std::uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

inline std::string le16(std::uint16_t v)
{
    return {char(v), char(v >> 8)};
}

// A sine of the given peak (0..1) as interleaved 16-bit samples, the same in every channel.
inline std::vector<std::int16_t> sineSamples(int rate, int channels, double seconds, double frequency,
                                             double peak)
{
    const int frames = static_cast<int>(rate * seconds);
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i) {
        const auto value =
            static_cast<std::int16_t>(std::lround(32767 * peak * std::sin(2 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c)
            samples.push_back(value);
    }
    return samples;
}

inline std::string samplesAsBytes(const std::vector<std::int16_t> &samples)
{
    return std::string(reinterpret_cast<const char *>(samples.data()), samples.size() * 2);
}

// The canonical 44-byte header of other programs: "fmt " of 16 bytes, then "data".
inline std::string canonicalWav(int rate, int channels, int bits, const std::string &data)
{
    const int blockAlign = channels * bits / 8;
    return "RIFF" + le32(static_cast<std::uint32_t>(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) +
           le16(static_cast<std::uint16_t>(channels)) + le32(static_cast<std::uint32_t>(rate)) +
           le32(static_cast<std::uint32_t>(rate * blockAlign)) +
           le16(static_cast<std::uint16_t>(blockAlign)) + le16(static_cast<std::uint16_t>(bits)) + "data" +
           le32(static_cast<std::uint32_t>(data.size())) + data;
}

struct FrameSpec {
    int versionBits; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer;
    int bitRateIndex;
    int rateIndex;
    bool padding;
    int mode; // 3 single channel
};

inline std::string headerBytes(const FrameSpec &f)
{
    const std::uint32_t h = 0xFFE00000u | std::uint32_t(f.versionBits) << 19 |
                            std::uint32_t(4 - f.layer) << 17 | 1u << 16 |
                            std::uint32_t(f.bitRateIndex) << 12 | std::uint32_t(f.rateIndex) << 10 |
                            std::uint32_t(f.padding) << 9 | std::uint32_t(f.mode) << 6;
    return {char(h >> 24), char(h >> 16), char(h >> 8), char(h)};
}

// One frame of the given length: its header, then filler.
inline std::string frame(const FrameSpec &f, int length, const std::string &payload = "")
{
    std::string bytes = headerBytes(f) + payload;
    bytes.resize(static_cast<std::size_t>(length), '\x55');
    return bytes;
}

struct CommandResult {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

inline CommandResult runCommand(const std::string &command)
{
    CommandResult result;
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool haveTool(const std::string &path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

inline std::string quoted(const std::string &path)
{
    return "'" + path + "'";
}

// Root mean square of 16-bit samples, 0..1.
inline double rmsLevel(const std::int16_t *samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / count) / 32768.0 : 0;
}

} // namespace ferlio::testing
