#include "recording/lame_coder.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "platform/fs/scoped_fd.h"
#include "recording/wave_errors.h"
#include "recording/wave_file_stream.h"

#include <QCoreApplication>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>

namespace ferlio {

struct TLameCoder::Library {
    struct Closer {
        void operator()(void *handle) const { dlclose(handle); }
    };
    std::unique_ptr<void, Closer> handle;
    platform::BeInitStreamFn initStream = nullptr;
    platform::BeEncodeChunkFn encodeChunk = nullptr;
    platform::BeDeinitStreamFn deinitStream = nullptr;
    platform::BeCloseStreamFn closeStream = nullptr;
    platform::BeVersionFn version = nullptr;

    template <typename Fn> bool bind(Fn &fn, const char *name)
    {
        fn = reinterpret_cast<Fn>(dlsym(handle.get(), name));
        return fn != nullptr;
    }

    bool load()
    {
        // The application folder first, so that the shipped encoder wins over any other on the system.
        handle.reset(dlopen((AppPath() + platform::kLameEncLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!handle)
            handle.reset(dlopen(platform::kLameEncLibraryName, RTLD_NOW | RTLD_LOCAL));
        if (!handle) {
            WriteLog(std::string("TLameCoder: ") + dlerror(), true);
            return false;
        }
        const bool bound = bind(initStream, "beInitStream") && bind(encodeChunk, "beEncodeChunk") &&
                           bind(deinitStream, "beDeinitStream") && bind(closeStream, "beCloseStream") &&
                           bind(version, "beVersion");
        if (!bound)
            WriteLog("TLameCoder: the encoder library lacks a call", true);
        return bound;
    }
};

namespace {

[[noreturn]] void raiseLameError(const std::string &text, const std::string &fileName)
{
    WriteLog("TLameCoder.EncodeFiles(" + fileName + "): " + text, true);
    throw ELameError(text);
}

// The audio of one input file: the samples of a WAV file, or a whole raw file of 16-bit samples.
class EncodeSource {
public:
    EncodeSource(const std::string &fileName, int rawSampleRate, int rawChannels)
    {
        platform::ScopedFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
        int error = fd.valid() ? 0 : errno;
        struct stat st {};
        if (error == 0 && ::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode))
            error = EISDIR;
        if (error != 0)
            raiseLameError(std::string("Cannot open file: ") + std::strerror(error), fileName);
        std::uint8_t head[12] {};
        const std::int64_t got = fd.readAt(head, sizeof head, 0);
        if (got == static_cast<std::int64_t>(sizeof head) && std::memcmp(head + 8, "WAVE", 4) == 0) {
            openWave(fileName);
            return;
        }
        raw_ = std::move(fd);
        length_ = std::max<std::int64_t>(0, raw_.size());
        sampleRate_ = rawSampleRate;
        channels_ = rawChannels;
    }

    std::int64_t length() const { return length_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int bytesPerSample() const { return bits_ / 8; }

    std::int64_t read(void *buffer, std::size_t count)
    {
        if (wave_)
            return wave_->Read(buffer, static_cast<int>(count));
        const std::int64_t got = raw_.readAt(buffer, count, rawPos_);
        rawPos_ += std::max<std::int64_t>(got, 0);
        return got;
    }

private:
    void openWave(const std::string &fileName)
    {
        try {
            wave_ = std::make_unique<TWaveFileStream>(fileName, TWaveFormat {}, false);
        } catch (const EWaveException &e) {
            raiseLameError(e.what(), fileName);
        }
        const TWaveFormat &format = wave_->Format();
        if (format.formatTag != kWaveFormatPcm || (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
            format.channels > 2 || format.blockAlign != format.channels * format.bitsPerSample / 8)
            raiseLameError("Unsupported WAV format", fileName);
        length_ = wave_->DataLength();
        sampleRate_ = static_cast<int>(format.samplesPerSec);
        channels_ = format.channels;
        bits_ = format.bitsPerSample;
    }

    std::unique_ptr<TWaveFileStream> wave_;
    platform::ScopedFd raw_;
    std::int64_t rawPos_ = 0;
    std::int64_t length_ = 0;
    int sampleRate_ = 44100;
    int channels_ = 2;
    int bits_ = 16;
};

std::string outputNameFor(const std::vector<std::string> &outputs, std::size_t index,
                          const std::string &input, const std::string &defaultExt)
{
    if (index < outputs.size())
        return outputs[index];
    const std::size_t slash = input.rfind('/');
    const std::size_t dot = input.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? input.substr(0, dot) : input) + defaultExt;
}

} // namespace

TLameCoder::TLameCoder() : library_(std::make_unique<Library>())
{
    if (!library_->load())
        throw ELameError(kLoadLameErrorText);
    platform::BeVersion version {};
    library_->version(&version);
    version_ = {version.libraryMajor, version.libraryMinor, version.engineMajor, version.engineMinor};
}

TLameCoder::~TLameCoder()
{
    CloseStream();
}

void TLameCoder::SetEnableVBR(bool enable)
{
    enableVbr_ = enable;
    WriteVBRHeader = enable;
}

int TLameCoder::InitStream()
{
    return initStreamWith(SampleRate, Mode);
}

int TLameCoder::initStreamWith(int sampleRate, int mode)
{
    CloseStream();
    platform::BeConfig config {};
    config.kind = platform::kBeConfigLame;
    config.structVersion = platform::kBeLameStructVersion;
    config.structSize = platform::kBeLameStructSize;
    config.sampleRate = static_cast<std::uint32_t>(sampleRate);
    config.mode = static_cast<std::uint32_t>(mode);
    config.bitrateKbps = static_cast<std::uint32_t>(Bitrate);
    config.maxBitrateKbps = static_cast<std::uint32_t>(MaxBitrate);
    config.preset = static_cast<std::uint32_t>(Quality);
    config.mpegVersion = 1;
    config.privateBit = Private;
    config.crc = CRC;
    config.copyright = Copyright;
    config.original = Original;
    config.writeVbrHeader = WriteVBRHeader;
    config.enableVbr = enableVbr_;
    config.vbrQuality = static_cast<std::uint32_t>(VBRQuality);
    const platform::BeResult result =
        library_->initStream(&config, &samplesPerChunk_, &outputBufferSize_, &stream_);
    if (result == platform::kBeOk) {
        outputBuffer_.assign(outputBufferSize_, 0);
        streamOpen_ = true;
    }
    return static_cast<int>(result);
}

int TLameCoder::EncodeChunk(const std::int16_t *input, std::uint8_t *output, std::uint32_t &written)
{
    return EncodeSamples(input, samplesPerChunk_, output, written);
}

int TLameCoder::EncodeSamples(const std::int16_t *input, std::uint32_t sampleCount, std::uint8_t *output,
                              std::uint32_t &written)
{
    written = 0;
    return static_cast<int>(library_->encodeChunk(stream_, sampleCount, input, output, &written));
}

int TLameCoder::DeinitStream(std::uint8_t *output, std::uint32_t &written)
{
    written = 0;
    return static_cast<int>(library_->deinitStream(stream_, output, &written));
}

void TLameCoder::CloseStream()
{
    outputBuffer_.clear();
    outputBuffer_.shrink_to_fit();
    if (streamOpen_)
        library_->closeStream(stream_);
    streamOpen_ = false;
    stream_ = 0;
}

std::vector<std::int16_t> TLameCoder::WidenTo16Bit(const std::uint8_t *samples, std::size_t count)
{
    std::vector<std::int16_t> wide(count);
    for (std::size_t i = 0; i < count; ++i)
        wide[i] = static_cast<std::int16_t>((samples[i] - 128) * 256);
    return wide;
}

void TLameCoder::EncodeFiles()
{
    cancel_ = false;
    if (OnBeginProcess)
        OnBeginProcess(*this);
    for (std::size_t i = 0; i < InputFiles.size(); ++i) {
        encodeFile(static_cast<int>(i));
        if (cancel_)
            return;
    }
    if (OnEndProcess)
        OnEndProcess(*this);
}

void TLameCoder::encodeFile(int index)
{
    const std::string &inputName = InputFiles[index];
    const std::string outputName = outputNameFor(OutputFiles, index, inputName, DefaultExt);
    EncodeSource source(inputName, SampleRate, Mode == platform::kBeModeMono ? 1 : 2);
    // The file's own format decides; stereo settings apply to two-channel files only.
    const int mode = source.channels() == 1 ? static_cast<int>(platform::kBeModeMono)
                                            : (Mode == platform::kBeModeMono ? 0 : Mode);
    const int initResult = initStreamWith(source.sampleRate(), mode);
    if (initResult != 0)
        raiseLameError("beInitStream failed " + std::to_string(initResult), inputName);
    struct StreamCloser {
        TLameCoder &coder;
        ~StreamCloser() { coder.CloseStream(); }
    } closer {*this};

    if (OnBeginFile)
        OnBeginFile(*this, index, inputName);
    platform::ScopedFd output(::open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!output.valid())
        raiseLameError(std::string("Cannot create file: ") + std::strerror(errno), outputName);

    std::int64_t outputPos = 0;
    auto writeOutput = [&](std::uint32_t bytes, const char *errorText) {
        if (bytes > 0 && !output.writeAt(outputBuffer_.data(), bytes, outputPos))
            raiseLameError(errorText, outputName);
        outputPos += bytes;
    };

    const std::size_t chunkBytes = samplesPerChunk_ * static_cast<std::size_t>(source.bytesPerSample());
    std::vector<std::uint8_t> chunk(chunkBytes);
    const std::int64_t total = source.length();
    std::int64_t done = 0;
    while (done < total) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(chunkBytes, total - done));
        if (source.read(chunk.data(), wanted) != static_cast<std::int64_t>(wanted))
            raiseLameError("Read Error", inputName);
        done += static_cast<std::int64_t>(wanted);
        std::vector<std::int16_t> wide;
        const std::int16_t *samples = reinterpret_cast<const std::int16_t *>(chunk.data());
        std::size_t sampleCount = wanted / 2;
        if (source.bytesPerSample() == 1) {
            wide = WidenTo16Bit(chunk.data(), wanted);
            samples = wide.data();
            sampleCount = wanted;
        }
        // A half frame at the very end of a two-channel file cannot be encoded.
        sampleCount -= sampleCount % static_cast<std::size_t>(source.channels());
        std::uint32_t written = 0;
        const int result =
            EncodeSamples(samples, static_cast<std::uint32_t>(sampleCount), outputBuffer_.data(), written);
        if (result != 0)
            raiseLameError("beEncodeChunk failed " + std::to_string(result), inputName);
        writeOutput(written, "Write Error");
        if (OnProgress)
            OnProgress(*this, static_cast<int>(std::lround(100.0 * static_cast<double>(done) / total)));
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents();
        if (cancel_)
            return;
    }
    std::uint32_t written = 0;
    const int result = DeinitStream(outputBuffer_.data(), written);
    if (result != 0)
        raiseLameError("beDeinitStream failed " + std::to_string(result), inputName);
    writeOutput(written, "Write error");
    if (OnEndFile)
        OnEndFile(*this, index, outputName);
}

} // namespace ferlio
