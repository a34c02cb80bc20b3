// liblame_enc.so: the encoder library the recorder loads at run time, over libmp3lame.

#include "platform/lame_enc/lame_enc_api.h"

#include <lame/lame.h>

#include <array>
#include <memory>
#include <mutex>

// C linkage keeps the plain function names, which a program that looks them up at run time needs.
#define LAME_ENC_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform {
namespace {

struct LameDeleter {
    void operator()(lame_global_flags *flags) const { lame_close(flags); }
};

// One encoder and the sizes told to the caller. samplesPerChunk counts the samples of all channels
// together: 1152 per channel, the MPEG-1 frame, makes 2304 in stereo.
struct EncoderStream {
    std::unique_ptr<lame_global_flags, LameDeleter> flags;
    int channels = 2;
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t outputBufferBytes = 0;
};

// Handles are small integers (1-based slots) so that they fit the 32-bit handle of the records.
constexpr std::size_t kMaxStreams = 256;
// Guards the table only, not the encoders in it. Two calls on the same stream must not run at
// once; the caller has to see to that.
std::mutex tableMutex;
std::array<std::unique_ptr<EncoderStream>, kMaxStreams> streams;

// Null for 0, for a number past the table and for an empty slot. The pointer is used after the
// lock is gone, so the stream must not be closed while another call still works with it.
EncoderStream *findStream(BeStream handle)
{
    std::lock_guard lock(tableMutex);
    if (handle == 0 || handle > kMaxStreams)
        return nullptr;
    return streams[handle - 1].get();
}

MPEG_mode lameMode(std::uint32_t mode)
{
    switch (mode) {
    case kBeModeJointStereo:
        return JOINT_STEREO;
    case kBeModeMono:
        return MONO;
    default:
        // libmp3lame has no dual-channel encoder; two independent channels are plain stereo.
        return STEREO;
    }
}

// Stops at the first setting that the library refuses. lame_init_params comes last because it
// works out the encoder's inner state from all the settings before it.
bool applyConfig(lame_global_flags *flags, const BeConfig &config, int channels)
{
    bool ok = lame_set_in_samplerate(flags, static_cast<int>(config.sampleRate)) == 0 &&
              lame_set_num_channels(flags, channels) == 0 &&
              lame_set_mode(flags, lameMode(config.mode)) == 0 &&
              lame_set_error_protection(flags, config.crc != 0) == 0 &&
              lame_set_copyright(flags, config.copyright != 0) == 0 &&
              lame_set_original(flags, config.original != 0) == 0 &&
              lame_set_extension(flags, config.privateBit != 0) == 0 &&
              lame_set_emphasis(flags, static_cast<int>(config.emphasis)) == 0;
    // 0 leaves the output rate to the library.
    if (config.resampleRate != 0)
        ok = ok && lame_set_out_samplerate(flags, static_cast<int>(config.resampleRate)) == 0;
    // The library's quality scale runs from 0, best and slowest, to 9, so 7 is the quick choice
    // and 2 the careful one. Any other preset keeps the default.
    if (config.preset == kBePresetLow)
        ok = ok && lame_set_quality(flags, 7) == 0;
    else if (config.preset == kBePresetHigh)
        ok = ok && lame_set_quality(flags, 2) == 0;
    // With VBR on, bitrateKbps is the lower bound and maxBitrateKbps the upper one; without it,
    // bitrateKbps is the constant rate.
    if (config.enableVbr != 0) {
        ok = ok && lame_set_VBR(flags, vbr_default) == 0 &&
             lame_set_VBR_q(flags, static_cast<int>(config.vbrQuality)) == 0 &&
             lame_set_VBR_min_bitrate_kbps(flags, static_cast<int>(config.bitrateKbps)) == 0 &&
             lame_set_VBR_max_bitrate_kbps(flags, static_cast<int>(config.maxBitrateKbps)) == 0;
    } else {
        ok = ok && lame_set_brate(flags, static_cast<int>(config.bitrateKbps)) == 0;
    }
    // The library has no call to fill a VBR header in afterwards, and an unfilled one announces zero
    // frames, so none is written. Tags are the program's business, not the encoder's.
    ok = ok && lame_set_bWriteVbrTag(flags, 0) == 0;
    lame_set_write_id3tag_automatic(flags, 0);
    return ok && lame_init_params(flags) >= 0;
}

} // namespace
} // namespace platform

using namespace platform;

LAME_ENC_EXPORT BeResult beInitStream(const BeConfig *config, std::uint32_t *samplesPerChunk,
                                      std::uint32_t *outputBufferBytes, BeStream *stream)
{
    if (config == nullptr || samplesPerChunk == nullptr || outputBufferBytes == nullptr || stream == nullptr)
        return kBeBadArguments;
    // Kind, version and size must all match before any other field is used, since they show that
    // the caller's record has the layout expected here.
    if (config->kind != kBeConfigLame || config->structVersion != kBeLameStructVersion ||
        config->structSize != kBeLameStructSize)
        return kBeBadFormat;
    // Owned here until a slot takes it, so each early return also closes the encoder.
    auto encoder = std::make_unique<EncoderStream>();
    encoder->flags.reset(lame_init());
    if (!encoder->flags)
        return kBeEncodeFailed;
    encoder->channels = config->mode == kBeModeMono ? 1 : 2;
    if (!applyConfig(encoder->flags.get(), *config, encoder->channels))
        return kBeBadParameters;
    // For stereo at 1152 samples per channel this gives 2304, and the buffer becomes 2304 * 5 / 4
    // + 7200 = 10080 bytes. The library's rule counts one channel and would ask for 8640, so
    // stereo has room to spare; mono gets exactly 8640.
    encoder->samplesPerChunk =
        static_cast<std::uint32_t>(lame_get_framesize(encoder->flags.get()) * encoder->channels);
    // libmp3lame's worst case for n samples per channel is 1.25 n + 7200 bytes; the flush needs 7200.
    encoder->outputBufferBytes = encoder->samplesPerChunk * 5 / 4 + 7200;

    // Locked only now, so the slower set-up above does not hold up other streams. The results are
    // written only once a slot is found; with a full table the caller's variables stay as they
    // were.
    std::lock_guard lock(tableMutex);
    for (std::size_t i = 0; i < kMaxStreams; ++i) {
        if (!streams[i]) {
            *samplesPerChunk = encoder->samplesPerChunk;
            *outputBufferBytes = encoder->outputBufferBytes;
            // The first free slot is used, so slot 0 gives handle 1. A closed handle's number can
            // come back for a new stream and must not be used after the close.
            streams[i] = std::move(encoder);
            *stream = static_cast<BeStream>(i + 1);
            return kBeOk;
        }
    }
    return kBeNoStreams;
}

LAME_ENC_EXPORT BeResult beEncodeChunk(BeStream stream, std::uint32_t sampleCount,
                                       const std::int16_t *samples, std::uint8_t *output,
                                       std::uint32_t *written)
{
    EncoderStream *encoder = findStream(stream);
    if (encoder == nullptr)
        return kBeBadStream;
    // No samples at all is allowed, even with a null pointer. The output buffer must have the size
    // beInitStream reported, as its real size is not passed in.
    if (output == nullptr || written == nullptr || (samples == nullptr && sampleCount > 0) ||
        sampleCount > encoder->samplesPerChunk)
        return kBeBadArguments;
    *written = 0;
    // libmp3lame takes non-const buffers but only reads them.
    auto *pcm = const_cast<short *>(reinterpret_cast<const short *>(samples));
    // The library counts samples per channel: 2304 stereo samples are 1152 frames. sampleCount
    // should be a multiple of the channel count, as the division drops a remainder.
    const int frames = static_cast<int>(sampleCount) / encoder->channels;
    const int size = static_cast<int>(encoder->outputBufferBytes);
    // Mono passes the one buffer for both sides. A result of 0 bytes is no error: the library
    // holds samples back until it can write a frame.
    const int bytes = encoder->channels == 2
                          ? lame_encode_buffer_interleaved(encoder->flags.get(), pcm, frames, output, size)
                          : lame_encode_buffer(encoder->flags.get(), pcm, pcm, frames, output, size);
    if (bytes < 0)
        return kBeEncodeFailed;
    *written = static_cast<std::uint32_t>(bytes);
    return kBeOk;
}

LAME_ENC_EXPORT BeResult beDeinitStream(BeStream stream, std::uint8_t *output, std::uint32_t *written)
{
    EncoderStream *encoder = findStream(stream);
    if (encoder == nullptr)
        return kBeBadStream;
    if (output == nullptr || written == nullptr)
        return kBeBadArguments;
    *written = 0;
    // Writes out what the encoder still holds. The stream keeps its slot afterwards, so
    // beCloseStream is still needed to free it.
    const int bytes =
        lame_encode_flush(encoder->flags.get(), output, static_cast<int>(encoder->outputBufferBytes));
    if (bytes < 0)
        return kBeEncodeFailed;
    *written = static_cast<std::uint32_t>(bytes);
    return kBeOk;
}

LAME_ENC_EXPORT BeResult beCloseStream(BeStream stream)
{
    // Declared outside the locked block, so the encoder is closed after the lock is released and
    // other streams need not wait for it. A second close of the same handle finds the slot empty
    // and gets kBeBadStream.
    std::unique_ptr<EncoderStream> closing;
    {
        std::lock_guard lock(tableMutex);
        if (stream == 0 || stream > kMaxStreams || !streams[stream - 1])
            return kBeBadStream;
        closing = std::move(streams[stream - 1]);
    }
    return kBeOk;
}

LAME_ENC_EXPORT void beVersion(BeVersion *version)
{
    if (version == nullptr)
        return;
    *version = BeVersion {};
    version->libraryMajor = 1;
    version->libraryMinor = 0;
    // The engine's numbers are asked from libmp3lame at run time, while the library's own are
    // fixed above.
    lame_version_t engine {};
    get_lame_version_numerical(&engine);
    version->engineMajor = static_cast<std::uint8_t>(engine.major);
    version->engineMinor = static_cast<std::uint8_t>(engine.minor);
}
