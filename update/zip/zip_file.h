#pragma once

// An archive file opened for reading by offset, and little-endian field readers. Reads past the
// end raise EBadZipFile "Premature end of file reached".

#include "platform/fs/scoped_fd.h"

#include <cstdint>
#include <string>

namespace ferlio {

class ZipFile {
public:
    explicit ZipFile(const std::string &path); // raises ENotAZipFile when it cannot be opened
    // Stays where it is: the readers of its entries hold on to it.
    ZipFile(const ZipFile &) = delete;
    ZipFile &operator=(const ZipFile &) = delete;

    std::uint64_t size() const { return size_; }
    std::string readAt(std::uint64_t offset, std::size_t length) const;
    // Reads up to length bytes; fewer only at the end of the file.
    std::size_t readSome(std::uint64_t offset, char *buffer, std::size_t length) const;

private:
    platform::ScopedFd fd_;
    std::uint64_t size_ = 0;
};

inline std::uint16_t le16(const std::string &b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

inline std::uint32_t le32(const std::string &b, std::size_t at)
{
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

inline std::uint64_t le64(const std::string &b, std::size_t at)
{
    return le32(b, at) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}

} // namespace ferlio
