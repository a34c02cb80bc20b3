#include "recording/live_mp3_encoder.h"

#include "foundation/log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ferlio {

namespace {

[[noreturn]] void raise(const std::string &fileName, const std::string &text)
{
    WriteLog("TLiveMp3Encoder(" + fileName + "): " + text, true);
    throw ELameError(text);
}

} // namespace

TLiveMp3Encoder::~TLiveMp3Encoder()
{
    if (Open())
        close();
}

void TLiveMp3Encoder::Start(const std::string &fileName, const TWaveFormat &format)
{
    if (Open())
        close();
    fileName_ = fileName;
    bitsPerSample_ = format.bitsPerSample;
    written_ = 0;
    carry_ = 0;
    output_ = platform::ScopedFd(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!output_.valid())
        raise(fileName, std::string("Cannot create file: ") + std::strerror(errno));
    coder_.SampleRate = static_cast<int>(format.samplesPerSec);
    coder_.Mode = format.channels == 2 ? 0 : 3;
    const int result = coder_.InitStream();
    if (result != 0) {
        Abort();
        raise(fileName, "beInitStream failed " + std::to_string(result));
    }
    chunk_.assign(coder_.SamplesPerChunk(), 0);
}

void TLiveMp3Encoder::Feed(const std::uint8_t *data, int bytes)
{
    if (!Open() || bytes <= 0)
        return;
    std::vector<std::int16_t> wide;
    const std::int16_t *samples = reinterpret_cast<const std::int16_t *>(data);
    std::size_t count = static_cast<std::size_t>(bytes) / 2;
    if (bitsPerSample_ == 8) {
        wide = TLameCoder::WidenTo16Bit(data, static_cast<std::size_t>(bytes));
        samples = wide.data();
        count = wide.size();
    } else if (reinterpret_cast<std::uintptr_t>(data) % alignof(std::int16_t) != 0) {
        wide.resize(count);
        std::memcpy(wide.data(), data, count * 2);
        samples = wide.data();
    }
    const std::size_t chunkSize = chunk_.size();
    std::size_t at = 0;
    if (carry_ > 0) {
        const std::size_t take = std::min(chunkSize - carry_, count);
        std::copy_n(samples, take, chunk_.begin() + static_cast<std::ptrdiff_t>(carry_));
        carry_ += take;
        at = take;
        if (carry_ < chunkSize)
            return;
        encode(chunk_.data(), static_cast<std::uint32_t>(chunkSize));
        carry_ = 0;
    }
    for (; count - at >= chunkSize; at += chunkSize)
        encode(samples + at, static_cast<std::uint32_t>(chunkSize));
    std::copy(samples + at, samples + count, chunk_.begin());
    carry_ = count - at;
}

void TLiveMp3Encoder::encode(const std::int16_t *samples, std::uint32_t count)
{
    std::uint32_t bytes = 0;
    const int result = coder_.EncodeSamples(samples, count, coder_.OutputBuffer(), bytes);
    if (result != 0)
        raise(fileName_, "beEncodeChunk failed " + std::to_string(result));
    write(bytes);
}

void TLiveMp3Encoder::write(std::uint32_t bytes)
{
    if (bytes == 0)
        return;
    if (!output_.writeAt(coder_.OutputBuffer(), bytes, written_))
        raise(fileName_, std::string("Write Error: ") + std::strerror(errno));
    written_ += bytes;
}

void TLiveMp3Encoder::Finish()
{
    if (!Open())
        return;
    struct Closer {
        TLiveMp3Encoder &encoder;
        ~Closer() { encoder.close(); }
    } closer {*this};
    if (carry_ > 0)
        encode(chunk_.data(), static_cast<std::uint32_t>(carry_));
    carry_ = 0;
    std::uint32_t bytes = 0;
    const int result = coder_.DeinitStream(coder_.OutputBuffer(), bytes);
    if (result != 0)
        raise(fileName_, "beDeinitStream failed " + std::to_string(result));
    write(bytes);
}

void TLiveMp3Encoder::Abort()
{
    // Only the file of this start goes; a finished recording of the same encoder stays.
    const bool created = Open();
    close();
    if (created)
        ::unlink(fileName_.c_str());
}

void TLiveMp3Encoder::close()
{
    output_ = platform::ScopedFd();
    coder_.CloseStream();
    chunk_.clear();
    carry_ = 0;
}

} // namespace ferlio
