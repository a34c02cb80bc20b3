#include "update/zip/zip_file.h"

#include "update/zip/zip_errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferlio {

ZipFile::ZipFile(const std::string &path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw ENotAZipFile(ZipText::NotAZip);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

ZipFile::~ZipFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t ZipFile::readSome(std::uint64_t offset, char *buffer, std::size_t length) const
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EBadZipFile(ZipText::PrematureEnd);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::string ZipFile::readAt(std::uint64_t offset, std::size_t length) const
{
    if (offset > size_ || length > size_ - offset)
        throw EBadZipFile(ZipText::PrematureEnd);
    std::string bytes(length, '\0');
    if (readSome(offset, bytes.data(), length) != length)
        throw EBadZipFile(ZipText::PrematureEnd);
    return bytes;
}

} // namespace ferlio
