#pragma once

// The PCM formats the recorder offers and the 18-byte wave format record of WAV files
// (little-endian: tag, channels, samples per second, bytes per second, block align, bits, extra).

#include <array>
#include <cstddef>
#include <cstdint>

namespace ferlio {

enum TSamplesPerSec { sp8k, sp11k, sp12k, sp16k, sp22k, sp24k, sp32k, sp44k, sp48k, sp96k };
enum TBitsperSample { bs8Bit, bs16Bit };
enum TChannels { ctMono, ctStereo };

int SamplesPerSecValue(TSamplesPerSec rate);
int BitsperSampleValue(TBitsperSample bits);
int ChannelsValue(TChannels channels);

constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::size_t kWaveFormatSize = 18;

struct TWaveFormat {
    std::uint16_t formatTag = kWaveFormatPcm;
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSec = 44100;
    std::uint32_t avgBytesPerSec = 176400;
    std::uint16_t blockAlign = 4;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t extraSize = 0;

    bool operator==(const TWaveFormat &) const = default;
};

// PCM with block align and bytes per second worked out from the three properties.
TWaveFormat MakeWaveFormat(TChannels channels, TSamplesPerSec rate, TBitsperSample bits);

std::array<std::uint8_t, kWaveFormatSize> EncodeWaveFormat(const TWaveFormat &format);
// Fills the record from the first min(size, 18) bytes; fields beyond them are zero.
TWaveFormat DecodeWaveFormat(const std::uint8_t *bytes, std::size_t size);

} // namespace ferlio
