#include "update/zip/zip_stream.h"

#include "update/zip/zip_errors.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <zlib.h>

namespace ferlio {

namespace {
constexpr std::size_t InputPiece = 32768;
constexpr std::size_t OutputBuffer = 256 * 1024;
} // namespace

ZipSource::ZipSource(const ZipFile &file, std::uint64_t offset, std::uint64_t size)
    : file_(file), offset_(offset), left_(size), buffer_(InputPiece)
{
}

bool ZipSource::fill()
{
    if (left_ == 0)
        return false;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, InputPiece));
    const std::size_t got = file_.readSome(offset_, reinterpret_cast<char *>(buffer_.data()), want);
    if (got == 0)
        throw EBadZipFile(ZipText::PrematureEnd);
    if (crypt_)
        crypt_->decrypt(buffer_.data(), got);
    offset_ += got;
    left_ -= got;
    pos_ = 0;
    end_ = got;
    return true;
}

std::size_t ZipSource::read(std::uint8_t *buffer, std::size_t max)
{
    if (pos_ == end_ && !fill())
        return 0;
    const std::size_t n = std::min(max, end_ - pos_);
    std::copy(buffer_.data() + pos_, buffer_.data() + pos_ + n, buffer);
    pos_ += n;
    return n;
}

void ZipOutput::write(const std::uint8_t *data, std::size_t size)
{
    if (size > stated_ - written_)
        throw EBiggerThanUncompressed(ZipText::BiggerThanUncompressed);
    crc_ = static_cast<std::uint32_t>(::crc32(crc_, data, static_cast<uInt>(size)));
    written_ += size;
    if (pending_.size() + size > OutputBuffer)
        flush();
    if (size >= OutputBuffer) {
        pending_.assign(data, data + size);
        flush();
    } else {
        pending_.insert(pending_.end(), data, data + size);
    }
}

void ZipOutput::flush()
{
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ECantWriteUCF(ZipText::CantWrite);
        done += static_cast<std::size_t>(n);
    }
    pending_.clear();
}

std::uint32_t BitReader::bits(int n)
{
    while (count_ < n) {
        const int b = source_.byte();
        if (b < 0)
            throw EBadZipFile(ZipText::PrematureEnd);
        value_ |= static_cast<std::uint32_t>(b) << count_;
        count_ += 8;
    }
    const std::uint32_t result = value_ & ((1u << n) - 1);
    value_ >>= n;
    count_ -= n;
    return result;
}

} // namespace ferlio
