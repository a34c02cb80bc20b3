/*
 * Turns a WAV file into a stream of sample bytes, and a stream of sample bytes into a WAV file.
 * The constructor takes one of two paths: writing reserves room for the header, which the
 * destructor fills in once the length is known, while reading walks the chunks to find where the
 * samples begin and end. From then on dataStart_ and dataEnd_ bound the samples, and readPos_ and
 * writePos_ move separately. Failures while opening raise; later ones are logged, and Read and
 * Write report them through their counts.
 */
#include "recording/wave_file_stream.h"

#include "foundation/log.h"
#include "recording/byte_order.h"
#include "recording/wave_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ferlio {

namespace {

constexpr std::uint32_t kMaxChunkSize = std::numeric_limits<std::uint32_t>::max();
// Below this a "fmt " chunk cannot hold the PCM fields.
constexpr std::uint32_t kMinFormatChunkSize = 16;

// The size fields of a WAV header are 32 bits wide. A longer recording gets 4294967295 in them
// instead of a value wrapped round to something small.
std::uint32_t clampToChunkSize(std::int64_t value)
{
    return static_cast<std::uint32_t>(std::min<std::int64_t>(value, kMaxChunkSize));
}

bool isId(const std::uint8_t *at, const char *id)
{
    return std::memcmp(at, id, 4) == 0;
}

} // namespace

TWaveFileStream::TWaveFileStream(const std::string &fileName, const TWaveFormat &format, bool writeMode)
    : fileName_(fileName), format_(format), writeMode_(writeMode)
{
    if (writeMode_)
        openForWriting();
    else
        openForReading();
}

TWaveFileStream::~TWaveFileStream()
{
    if (writeMode_ && fd_.valid())
        writeFinalHeader();
}

void TWaveFileStream::fail(const std::string &text, const std::string &detail)
{
    WriteLog("TWaveFileStream(" + fileName_ + "): " + detail, true);
    throw EWaveFileException(text);
}

void TWaveFileStream::openForWriting()
{
    fd_ = platform::ScopedFd(::open(fileName_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd_.valid())
        fail(std::strerror(errno), std::string("cannot create: ") + std::strerror(errno));
    // Only the format record is filled in now; the ids and sizes stay zero until writeFinalHeader.
    // The samples can then start at offset 58 and never have to move.
    std::uint8_t header[kWrittenHeaderSize] {};
    const auto record = EncodeWaveFormat(format_);
    std::copy(record.begin(), record.end(), header + 20);
    if (!fd_.writeAt(header, sizeof header, 0))
        fail(std::strerror(errno), std::string("cannot write the header: ") + std::strerror(errno));
    dataStart_ = dataEnd_ = readPos_ = writePos_ = kWrittenHeaderSize;
}

void TWaveFileStream::openForReading()
{
    fd_ = platform::ScopedFd(::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.valid())
        fail(std::strerror(errno), std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
        fail(kInvalidWaveFileText, "not a regular file");
    parseHeader(st.st_size);
    readPos_ = dataStart_;
    endOfData_ = readPos_ >= dataEnd_;
}

// Walks from chunk to chunk, skipping unknown ones by their size. In a file this class finished,
// "fmt " is at 12 with 18 bytes, so the next chunk is at 12 + 8 + 18 = 38 ("fact", 4 bytes), then
// "data" at 50 and the samples at 58.
void TWaveFileStream::parseHeader(std::int64_t fileSize)
{
    std::uint8_t riff[12];
    if (fd_.readAt(riff, sizeof riff, 0) != static_cast<std::int64_t>(sizeof riff))
        fail(kStreamReadErrorText, "shorter than a RIFF header");
    if (!isId(riff, "RIFF") || !isId(riff + 8, "WAVE"))
        fail(kInvalidWaveFileText, "not a RIFF WAVE file");

    bool haveFormat = false;
    std::int64_t pos = sizeof riff;
    for (;;) {
        std::uint8_t chunk[8];
        if (fd_.readAt(chunk, sizeof chunk, pos) != static_cast<std::int64_t>(sizeof chunk))
            fail(kStreamReadErrorText, "no \"data\" chunk before the end of the file");
        const std::uint32_t size = GetLE32(chunk + 4);
        if (isId(chunk, "data")) {
            dataStart_ = pos + 8;
            // A size of 0 or one past the end is an unfinished recording: the samples run to the end.
            const bool sizeFits = size != 0 && dataStart_ + size <= fileSize;
            // With dataStart_ 58, a size of 5000 and a file of 1058 bytes, the samples end at
            // 1058.
            dataEnd_ = std::max(dataStart_, sizeFits ? dataStart_ + size : fileSize);
            break;
        }
        if (isId(chunk, "fmt ")) {
            if (size < kMinFormatChunkSize)
                fail(kInvalidWaveFileText, "\"fmt \" chunk of " + std::to_string(size) + " bytes");
            // The zeroed record gives a 16-byte chunk an extra size of 0; of a longer chunk only
            // the first 18 bytes are read.
            std::uint8_t record[kWaveFormatSize] {};
            const std::size_t wanted = std::min<std::size_t>(size, kWaveFormatSize);
            if (fd_.readAt(record, wanted, pos + 8) != static_cast<std::int64_t>(wanted))
                fail(kStreamReadErrorText, "the \"fmt \" chunk is cut off");
            format_ = DecodeWaveFormat(record, wanted);
            haveFormat = true;
        }
        // Chunks of odd size are followed by a pad byte.
        pos += 8 + static_cast<std::int64_t>(size) + (size & 1);
    }
    // The walk ends at "data", so a "fmt " chunk behind the samples does not count.
    if (!haveFormat || format_.channels == 0 || format_.samplesPerSec == 0 || format_.blockAlign == 0)
        fail(kInvalidWaveFileText, "no usable \"fmt \" chunk before the samples");
}

int TWaveFileStream::Read(void *buffer, int count)
{
    if (count <= 0)
        return -1;
    const std::int64_t wanted = std::min<std::int64_t>(count, std::max<std::int64_t>(0, dataEnd_ - readPos_));
    const std::int64_t got = wanted > 0 ? fd_.readAt(buffer, static_cast<std::size_t>(wanted), readPos_) : 0;
    if (got < 0) {
        WriteLog("TWaveFileStream.Read(" + fileName_ + "): " + std::strerror(errno), true);
        return 0;
    }
    readPos_ += got;
    if (readPos_ >= dataEnd_ || got < wanted)
        endOfData_ = true;
    return static_cast<int>(got);
}

int TWaveFileStream::Write(const void *buffer, int count)
{
    if (count <= 0 || !writeMode_)
        return -1;
    if (!fd_.writeAt(buffer, static_cast<std::size_t>(count), writePos_)) {
        // Copied before anything else, because logging and asking for the size may change errno.
        writeError_ = std::strerror(errno);
        WriteLog("TWaveFileStream.Write(" + fileName_ + "): " + writeError_, true);
        // Whatever did land is part of the file; the header must count it.
        const std::int64_t size = fd_.size();
        // With writePos_ at 1058 and 500 bytes asked, a file that ends at 1258 took 200 of them,
        // and dataEnd_ moves to 1258.
        if (size > writePos_)
            dataEnd_ = std::max(dataEnd_, size);
        return static_cast<int>(std::max<std::int64_t>(0, size - writePos_));
    }
    writePos_ += count;
    dataEnd_ = std::max(dataEnd_, writePos_);
    return count;
}

void TWaveFileStream::Rewind()
{
    readPos_ = dataStart_;
    endOfData_ = readPos_ >= dataEnd_;
}

void TWaveFileStream::writeFinalHeader()
{
    const std::int64_t dataLength = DataLength();
    const std::uint8_t pad = 0;
    const bool odd = (dataLength & 1) != 0;
    std::uint8_t header[kWrittenHeaderSize] {};
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes but counts the pad byte: 1001 data bytes give
    // 1001 + 1 + 58 - 8 = 1052, while the "data" size stays 1001.
    PutLE32(header + 4, clampToChunkSize(dataLength + (odd ? 1 : 0) + kWrittenHeaderSize - 8));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLE32(header + 16, kWaveFormatSize);
    const auto record = EncodeWaveFormat(format_);
    std::copy(record.begin(), record.end(), header + 20);
    std::memcpy(header + 38, "fact", 4);
    PutLE32(header + 42, 4);
    // "fact" holds the number of frames: 1000 bytes at a block align of 4 are 250.
    PutLE32(header + 46, clampToChunkSize(format_.blockAlign ? dataLength / format_.blockAlign : 0));
    std::memcpy(header + 50, "data", 4);
    PutLE32(header + 54, clampToChunkSize(dataLength));
    const bool ok = fd_.writeAt(header, sizeof header, 0) && (!odd || fd_.writeAt(&pad, 1, dataEnd_)) &&
                    ::ftruncate(fd_.get(), dataEnd_ + (odd ? 1 : 0)) == 0;
    if (!ok)
        WriteLog("TWaveFileStream(" + fileName_ + "): cannot write the final header: " + std::strerror(errno),
                 true);
}

} // namespace ferlio
