#include "recording/tag_file.h"

#include "foundation/log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ferlio {

namespace {

bool failed(const std::string &context, const std::string &what)
{
    WriteLog(context + ": " + what, true);
    return false;
}

bool openRegular(const std::string &path, int flags, platform::ScopedFd &fd, const std::string &context)
{
    fd = platform::ScopedFd(::open(path.c_str(), flags | O_CLOEXEC));
    if (!fd.valid())
        return failed(context, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd = platform::ScopedFd();
        return failed(context, "not a regular file");
    }
    return true;
}

} // namespace

bool OpenTagFileForReading(const std::string &path, platform::ScopedFd &fd, const std::string &context)
{
    return openRegular(path, O_RDONLY, fd, context);
}

bool OpenTagFileForWriting(const std::string &path, platform::ScopedFd &fd, const std::string &context)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        return failed(context, "the file is read-only");
    return openRegular(path, O_RDWR, fd, context);
}

bool ReplaceFileHead(const std::string &path, const platform::ScopedFd &source, const std::string &head,
                     std::int64_t keepFrom, const std::string &context)
{
    struct stat st {};
    if (::fstat(source.get(), &st) != 0)
        return failed(context, std::strerror(errno));
    // A link stays a link: the file it points at is the one replaced.
    char *resolved = ::realpath(path.c_str(), nullptr);
    const std::string target = resolved != nullptr ? resolved : path;
    std::free(resolved);
    std::string tempName = target + ".XXXXXX";
    platform::ScopedFd temp(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!temp.valid())
        return failed(context, std::string("cannot create a temporary file: ") + std::strerror(errno));
    bool ok = temp.writeAt(head.data(), head.size(), 0);
    std::vector<char> block(1 << 16);
    std::int64_t out = static_cast<std::int64_t>(head.size());
    for (std::int64_t in = keepFrom; ok && in < st.st_size;) {
        const std::int64_t got = source.readAt(block.data(), block.size(), in);
        ok = got > 0 && temp.writeAt(block.data(), static_cast<std::size_t>(got), out);
        in += got;
        out += got;
    }
    ok = ok && ::fchmod(temp.get(), st.st_mode & 07777) == 0 && ::fsync(temp.get()) == 0 &&
         std::rename(tempName.c_str(), target.c_str()) == 0;
    if (!ok) {
        const std::string reason = std::strerror(errno);
        ::unlink(tempName.c_str());
        return failed(context, "cannot replace the file: " + reason);
    }
    return true;
}

} // namespace ferlio
