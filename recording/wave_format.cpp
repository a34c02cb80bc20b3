/*
 * Maps the recorder's format choices to numbers, builds a PCM format from them, and converts such
 * a format to and from the 18-byte record in a WAV header. EncodeWaveFormat and DecodeWaveFormat
 * use the same offsets and must change together.
 */
#include "recording/wave_format.h"

#include "recording/byte_order.h"

#include <algorithm>

namespace ferlio {

int SamplesPerSecValue(TSamplesPerSec rate)
{
    // Indexed by the enum value, so the order must match TSamplesPerSec: sp44k is 7 and gives
    // 44100.
    static constexpr int values[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
    return values[rate];
}

int BitsperSampleValue(TBitsperSample bits)
{
    return bits == bs8Bit ? 8 : 16;
}

int ChannelsValue(TChannels channels)
{
    return channels == ctMono ? 1 : 2;
}

TWaveFormat MakeWaveFormat(TChannels channels, TSamplesPerSec rate, TBitsperSample bits)
{
    TWaveFormat format;
    format.channels = static_cast<std::uint16_t>(ChannelsValue(channels));
    format.samplesPerSec = static_cast<std::uint32_t>(SamplesPerSecValue(rate));
    format.bitsPerSample = static_cast<std::uint16_t>(BitsperSampleValue(bits));
    // Bytes per frame come first, since the byte rate is built on them: 16-bit stereo at 44100
    // gives 2 * 2 = 4, then 4 * 44100 = 176400.
    format.blockAlign = static_cast<std::uint16_t>(format.channels * (format.bitsPerSample / 8));
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    return format;
}

std::array<std::uint8_t, kWaveFormatSize> EncodeWaveFormat(const TWaveFormat &format)
{
    std::array<std::uint8_t, kWaveFormatSize> bytes {};
    PutLE16(&bytes[0], format.formatTag);
    PutLE16(&bytes[2], format.channels);
    PutLE32(&bytes[4], format.samplesPerSec);
    PutLE32(&bytes[8], format.avgBytesPerSec);
    PutLE16(&bytes[12], format.blockAlign);
    PutLE16(&bytes[14], format.bitsPerSample);
    PutLE16(&bytes[16], format.extraSize);
    return bytes;
}

TWaveFormat DecodeWaveFormat(const std::uint8_t *bytes, std::size_t size)
{
    // Padding with zeros lets a 16-byte record decode without reading past its end; its extraSize
    // becomes 0.
    std::array<std::uint8_t, kWaveFormatSize> full {};
    std::copy_n(bytes, std::min(size, kWaveFormatSize), full.begin());
    TWaveFormat format;
    format.formatTag = GetLE16(&full[0]);
    format.channels = GetLE16(&full[2]);
    format.samplesPerSec = GetLE32(&full[4]);
    format.avgBytesPerSec = GetLE32(&full[8]);
    format.blockAlign = GetLE16(&full[12]);
    format.bitsPerSample = GetLE16(&full[14]);
    format.extraSize = GetLE16(&full[16]);
    return format;
}

} // namespace ferlio
