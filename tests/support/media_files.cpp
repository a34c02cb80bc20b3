#include "tests/support/media_files.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ferlio::test {
namespace {

void putLe(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t getLe(const std::string &in, std::size_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string makeWav(double seconds, int sampleRate, int channels)
{
    auto frames = static_cast<uint32_t>(seconds * sampleRate);
    uint32_t dataBytes = frames * channels * 2;
    std::string wav = "RIFF";
    putLe(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);
    putLe(wav, channels, 2);
    putLe(wav, sampleRate, 4);
    putLe(wav, sampleRate * channels * 2, 4);
    putLe(wav, channels * 2, 2);
    putLe(wav, 16, 2);
    wav += "data";
    putLe(wav, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        auto sample = static_cast<int16_t>(16383 * std::sin(2 * M_PI * 440.0 * i / sampleRate));
        for (int c = 0; c < channels; ++c)
            putLe(wav, static_cast<uint16_t>(sample), 2);
    }
    return wav;
}

bool writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string makeMp3(const std::string &wavPath, const std::string &mp3Path, const std::string &title,
                    const std::string &artist, const std::string &copyright)
{
    std::string command =
        "ffmpeg -nostdin -loglevel error -y -i " + quoted(wavPath) + " -c:a libmp3lame -b:a 128k";
    if (title.empty())
        command += " -map_metadata -1 -id3v2_version 0 -write_id3v1 0 -write_xing 0";
    else
        command += " -metadata title=" + quoted(title) + " -metadata artist=" + quoted(artist) +
                   " -metadata copyright=" + quoted(copyright);
    command += " " + quoted(mp3Path);
    if (std::system(command.c_str()) != 0)
        return {};
    return readBytes(mp3Path);
}

HttpTestServer::Handler icyStream(IcyStreamOptions options)
{
    return [options](const HttpTestServer::Request &request, HttpTestServer::Connection &connection) {
        auto asked = request.headers.find("icy-metadata");
        bool metadata = asked != request.headers.end() && asked->second == "1";
        std::string head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Test Radio\r\n"
                           "icy-genre: Testing\r\nicy-br: 128\r\n";
        if (metadata)
            head += "icy-metaint: " + std::to_string(options.metaInt) + "\r\n";
        if (!connection.send(head + "\r\n") || options.mp3.empty())
            return;
        std::size_t offset = 0, sent = 0;
        for (int block = 0;; ++block) {
            std::string audio;
            while (audio.size() < static_cast<std::size_t>(options.metaInt)) {
                std::size_t take = std::min(options.metaInt - audio.size(), options.mp3.size() - offset);
                audio.append(options.mp3, offset, take);
                offset = (offset + take) % options.mp3.size();
            }
            if (options.dropAfterBytes && sent + audio.size() > options.dropAfterBytes)
                return;
            std::string out = audio;
            if (metadata) {
                int n = block / options.blocksPerTitle;
                std::string text =
                    "StreamTitle='Artist " + std::to_string(n) + " - Song " + std::to_string(n) + "';";
                std::size_t length = (text.size() + 15) / 16;
                text.resize(length * 16, '\0');
                out += static_cast<char>(length);
                out += text;
            }
            if (!connection.send(out))
                return;
            sent += audio.size();
            if (!connection.wait(std::chrono::milliseconds(options.pauseMs)))
                return;
        }
    };
}

double wavRms(const std::string &bytes)
{
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        uint32_t size = getLe(bytes, at + 4, 4);
        if (id == "data") {
            // A writer that never finished leaves the size 0 or too large: take the rest.
            std::size_t end =
                size == 0 ? bytes.size() : std::min(bytes.size(), at + 8 + static_cast<std::size_t>(size));
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t i = at + 8; i + 1 < end; i += 2, ++count) {
                double sample = static_cast<int16_t>(getLe(bytes, i, 2)) / 32768.0;
                sum += sample * sample;
            }
            return count ? std::sqrt(sum / count) : 0;
        }
        at += 8 + size + (size & 1);
    }
    return -1;
}

} // namespace ferlio::test
