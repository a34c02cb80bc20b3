#pragma once

// The calls and records of the MP3 encoder library, liblame_enc.so, which the program loads at
// run time by name (dlopen + dlsym). Both the library and the binding include this header, so the
// records have one layout: packed, all fields little-endian 32-bit unless stated.
//
// Contract of the five calls (all C linkage, all return a BeResult, 0 = success):
// - beInitStream(config, samplesPerChunk out, outputBufferBytes out, stream out): opens a stream.
//   Every beEncodeChunk call takes at most samplesPerChunk 16-bit samples (all channels together,
//   interleaved for two channels) and writes at most outputBufferBytes bytes.
// - beEncodeChunk(stream, sampleCount, samples, output, written out): encodes sampleCount samples
//   (at most one chunk); output must hold outputBufferBytes.
// - beDeinitStream(stream, output, written out): the last frames; output as above.
// - beCloseStream(stream): frees the stream; the handle is invalid afterwards.
// - beVersion(version out): the library's and the encoder engine's versions.
// Streams are independent; one stream must not be used by two threads at once.

#include <cstddef>
#include <cstdint>

namespace platform {

using BeResult = std::uint32_t;
using BeStream = std::uint32_t;

constexpr BeResult kBeOk = 0;
constexpr BeResult kBeBadFormat = 1;     // unknown configuration kind or structure
constexpr BeResult kBeBadParameters = 2; // the encoder refused the settings
constexpr BeResult kBeNoStreams = 3;     // too many open streams
constexpr BeResult kBeBadStream = 4;     // unknown or closed stream handle
constexpr BeResult kBeBadArguments = 5;  // null pointer, or more samples than one chunk
constexpr BeResult kBeEncodeFailed = 6;  // the encoder engine failed

constexpr std::uint32_t kBeConfigLame = 256;
constexpr std::uint32_t kBeLameStructVersion = 1;
constexpr std::uint32_t kBeLameStructSize = 331;

// Channel modes as the library numbers them.
constexpr std::uint32_t kBeModeStereo = 0;
constexpr std::uint32_t kBeModeJointStereo = 1;
constexpr std::uint32_t kBeModeDualChannel = 2;
constexpr std::uint32_t kBeModeMono = 3;

// Quality presets (the "preset" field).
constexpr std::uint32_t kBePresetNormal = 0;
constexpr std::uint32_t kBePresetLow = 1;
constexpr std::uint32_t kBePresetHigh = 2;

#pragma pack(push, 1)
struct BeConfig {
    std::uint32_t kind;          // kBeConfigLame
    std::uint32_t structVersion; // kBeLameStructVersion
    std::uint32_t structSize;    // kBeLameStructSize
    std::uint32_t sampleRate;    // input samples per second
    std::uint32_t resampleRate;  // output samples per second, 0 = the encoder's choice
    std::uint32_t mode;          // kBeMode...
    std::uint32_t bitrateKbps;
    std::uint32_t maxBitrateKbps;
    std::uint32_t preset; // kBePreset...
    std::uint32_t mpegVersion;
    std::uint32_t psychoModel;
    std::uint32_t emphasis;
    std::uint32_t privateBit;
    std::uint32_t crc;
    std::uint32_t copyright;
    std::uint32_t original;
    std::uint32_t writeVbrHeader;
    std::uint32_t enableVbr;
    std::uint32_t vbrQuality; // 0 best .. 9 smallest
    std::uint8_t reserved[4 + kBeLameStructSize - 76];
};

struct BeVersion {
    std::uint8_t libraryMajor;
    std::uint8_t libraryMinor;
    std::uint8_t engineMajor;
    std::uint8_t engineMinor;
    std::uint8_t reserved[28];
};
#pragma pack(pop)

static_assert(sizeof(BeConfig) == 4 + kBeLameStructSize);
static_assert(offsetof(BeConfig, sampleRate) == 12);
static_assert(offsetof(BeConfig, preset) == 32);
static_assert(offsetof(BeConfig, emphasis) == 44);
static_assert(offsetof(BeConfig, vbrQuality) == 72);
static_assert(sizeof(BeVersion) == 32);

using BeInitStreamFn = BeResult (*)(const BeConfig *config, std::uint32_t *samplesPerChunk,
                                    std::uint32_t *outputBufferBytes, BeStream *stream);
using BeEncodeChunkFn = BeResult (*)(BeStream stream, std::uint32_t sampleCount, const std::int16_t *samples,
                                     std::uint8_t *output, std::uint32_t *written);
using BeDeinitStreamFn = BeResult (*)(BeStream stream, std::uint8_t *output, std::uint32_t *written);
using BeCloseStreamFn = BeResult (*)(BeStream stream);
using BeVersionFn = void (*)(BeVersion *version);

constexpr const char *kLameEncLibraryName = "liblame_enc.so";

} // namespace platform
