#pragma once

// The byte streams between an entry's stored data and its output file. ZipSource reads the stored
// (compressed) bytes of one entry in pieces of at most 32768, decrypting them when asked.
// ZipOutput counts, checksums and writes the decoded bytes, and raises EBiggerThanUncompressed
// before writing beyond the stated size. BitReader reads a ZipSource least significant bit first.

#include "update/zip/pkware_crypt.h"
#include "update/zip/zip_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ferlio {

class ZipSource {
public:
    ZipSource(const ZipFile &file, std::uint64_t offset, std::uint64_t size);
    void setDecryption(std::unique_ptr<PkwareCrypt> crypt) { crypt_ = std::move(crypt); }
    // Up to max bytes; 0 at the end of the entry's data.
    std::size_t read(std::uint8_t *buffer, std::size_t max);
    // One byte, or -1 at the end.
    int byte()
    {
        if (pos_ == end_ && !fill())
            return -1;
        return buffer_[pos_++];
    }
    std::uint64_t remaining() const { return left_ + (end_ - pos_); }

private:
    bool fill();

    const ZipFile &file_;
    std::uint64_t offset_;
    std::uint64_t left_;
    std::unique_ptr<PkwareCrypt> crypt_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0, end_ = 0;
};

class ZipOutput {
public:
    ZipOutput(int fd, std::uint64_t statedSize) : fd_(fd), stated_(statedSize) {}
    void write(const std::uint8_t *data, std::size_t size);
    void put(std::uint8_t byte) { write(&byte, 1); }
    void flush();
    std::uint64_t written() const { return written_; }
    std::uint64_t stated() const { return stated_; }
    std::uint32_t crc32() const { return crc_; }

private:
    int fd_;
    std::uint64_t stated_;
    std::uint64_t written_ = 0;
    std::uint32_t crc_ = 0;
    std::vector<std::uint8_t> pending_;
};

class BitReader {
public:
    explicit BitReader(ZipSource &source) : source_(source) {}
    // n up to 24 bits; raises EBadZipFile "Premature end of file reached" past the end.
    std::uint32_t bits(int n);
    // False when the input is exhausted (only whole padding bits remain).
    bool atEnd() { return count_ < 8 && source_.remaining() == 0; }

private:
    ZipSource &source_;
    std::uint32_t value_ = 0;
    int count_ = 0;
};

} // namespace ferlio
