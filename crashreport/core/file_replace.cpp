/*
 * Writes the pieces to a temporary file beside the target, then renames it into place. Each step
 * feeds ok, and the rename is tried only if all of them succeeded.
 */
#include "crashreport/core/file_replace.h"

#include "crashreport/os/scoped_fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace crashtrap {

namespace {

// writev in batches, resuming after short writes.
bool writeAll(int fd, std::span<const std::string_view> pieces)
{
    std::size_t index = 0, offset = 0; // first piece not yet fully written, and how much of it is
    while (index < pieces.size()) {
        iovec batch[256];
        int count = 0;
        for (std::size_t i = index; i < pieces.size() && count < 256; ++i) {
            const std::string_view piece = pieces[i].substr(i == index ? offset : 0);
            if (!piece.empty())
                batch[count++] = {const_cast<char *>(piece.data()), piece.size()};
        }
        // Only empty pieces are left. Calling writev with nothing to write would return 0 and
        // count as a failure below.
        if (count == 0)
            return true;
        ssize_t n = ::writev(fd, batch, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Moves past what was written. With pieces of 5 and 10 bytes and n = 8, the first is done,
        // 3 bytes remain, and offset becomes 3 in the second.
        for (; index < pieces.size(); ++index, offset = 0) {
            const std::size_t left = pieces[index].size() - offset;
            if (static_cast<std::size_t>(n) < left) {
                offset += static_cast<std::size_t>(n);
                break;
            }
            n -= static_cast<ssize_t>(left);
        }
    }
    return true;
}

} // namespace

bool WriteFileReplacing(const std::string &name, std::string_view data, bool flush)
{
    return WriteFileReplacing(name, std::span<const std::string_view>(&data, 1), flush);
}

bool WriteFileReplacing(const std::string &name, std::span<const std::string_view> pieces, bool flush)
{
    // The same folder means the same file system, which rename requires.
    std::string temp = name + ".XXXXXX";
    ScopedFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    // mkostemp creates the file readable by its owner only, so the old file's mode is copied, or
    // 0644 set when there is none.
    struct stat old;
    ::fchmod(fd.get(), ::stat(name.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool ok = writeAll(fd.get(), pieces);
    if (flush)
        ok = ::fdatasync(fd.get()) == 0 && ok;
    // close stands first so that it runs even after a failed write.
    ok = fd.close() && ok;
    if (ok && ::rename(temp.c_str(), name.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

} // namespace crashtrap
