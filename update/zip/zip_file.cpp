#include "update/zip/zip_file.h"

#include "update/zip/zip_errors.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ferlio {

ZipFile::ZipFile(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    struct stat st {};
    if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ENotAZipFile(ZipText::NotAZip);
    size_ = static_cast<std::uint64_t>(st.st_size);
}

std::size_t ZipFile::readSome(std::uint64_t offset, char *buffer, std::size_t length) const
{
    const std::int64_t done = fd_.readAt(buffer, length, static_cast<std::int64_t>(offset));
    if (done < 0)
        throw EBadZipFile(ZipText::PrematureEnd);
    return static_cast<std::size_t>(done);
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
