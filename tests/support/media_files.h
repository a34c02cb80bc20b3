#pragma once

// Media fixtures made by tests: a sine tone as WAV bytes, MP3 made from it with the ffmpeg
// command, and an endless ICY radio stream for HttpTestServer whose titles change as it goes.

#include "tests/support/http_test_server.h"

#include <string>

namespace ferlio::test {

// 16-bit PCM WAV of a 440 Hz sine at half amplitude.
std::string makeWav(double seconds, int sampleRate = 8000, int channels = 1);
bool writeBytes(const std::string &path, const std::string &bytes);
std::string readBytes(const std::string &path);
// Encodes a WAV file to MP3 (128 kbit/s, tags only when a title is given). Empty on failure.
std::string makeMp3(const std::string &wavPath, const std::string &mp3Path, const std::string &title = {},
                    const std::string &artist = {}, const std::string &copyright = {});

struct IcyStreamOptions {
    std::string mp3;                // frames looped forever (no tags)
    int metaInt = 8192;             // bytes between metadata blocks
    int blocksPerTitle = 4;         // "Artist N - Song N" changes after this many blocks
    int pauseMs = 20;               // pause after every block
    std::size_t dropAfterBytes = 0; // close the connection after this much audio (0: never)
};

// An ICY server: HTTP/1.0 200 with icy-name "Test Radio", icy-br 128 and, when the client asks
// for metadata, StreamTitle blocks every metaInt bytes.
HttpTestServer::Handler icyStream(IcyStreamOptions options);

// RMS (0..1) of the 16-bit samples in a WAV file's data chunk; -1 when there is none.
double wavRms(const std::string &bytes);

} // namespace ferlio::test
