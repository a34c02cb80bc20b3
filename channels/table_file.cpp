#include "channels/table_file.h"

#include "platform/fs/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ferlio {

namespace {
constexpr int64_t kMoveBlock = 2048;
constexpr uint64_t kUnixEpochInFileTimeSeconds = 11644473600ull;

std::function<void()> &writeHook()
{
    static std::function<void()> hook;
    return hook;
}

void beforeWrite()
{
    if (writeHook())
        writeHook()();
}
} // namespace

void SetTableWriteHookForTesting(std::function<void()> hook)
{
    writeHook() = std::move(hook);
}

bool TableFile::open(const std::string &path, Mode mode)
{
    close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case Mode::Create:
        flags |= O_RDWR | O_CREAT;
        break;
    case Mode::CreateEmpty:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    fd_.reset(::open(path.c_str(), flags, 0644));
    return fd_.valid();
}

int64_t TableFile::size() const
{
    return fd_.size();
}

bool TableFile::readAt(int64_t pos, int64_t count, std::string &out) const
{
    out.clear();
    if (!fd_.valid() || pos < 0 || count < 0)
        return false;
    out.resize(size_t(count));
    if (fd_.readAt(out.data(), size_t(count), pos) != count) {
        out.clear();
        return false;
    }
    return true;
}

bool TableFile::writeAt(int64_t pos, std::string_view bytes)
{
    if (!fd_.valid() || pos < 0)
        return false;
    beforeWrite();
    return fd_.writeAt(bytes.data(), bytes.size(), pos);
}

bool TableFile::resize(int64_t newSize)
{
    beforeWrite();
    return fd_.valid() && newSize >= 0 && ftruncate(fd_.get(), newSize) == 0;
}

bool TableFile::sync()
{
    beforeWrite();
    return fd_.valid() && fsync(fd_.get()) == 0;
}

bool TableFile::reserve(int64_t newSize)
{
    int64_t oldSize = size();
    if (oldSize < 0)
        return false;
    if (newSize <= oldSize)
        return true;
    beforeWrite();
    if (posix_fallocate(fd_.get(), oldSize, newSize - oldSize) == 0)
        return true;
    resize(oldSize);
    return false;
}

bool TableFile::move(int64_t from, int64_t to, int64_t count)
{
    if (count <= 0 || from == to)
        return true;
    std::string block;
    if (to < from) {
        for (int64_t done = 0; done < count; done += kMoveBlock) {
            int64_t n = std::min(kMoveBlock, count - done);
            if (!readAt(from + done, n, block) || !writeAt(to + done, block))
                return false;
        }
    } else {
        for (int64_t left = count; left > 0; left -= kMoveBlock) {
            int64_t n = std::min(kMoveBlock, left);
            if (!readAt(from + left - n, n, block) || !writeAt(to + left - n, block))
                return false;
        }
    }
    return true;
}

bool TableFile::copyFrom(const TableFile &source, int64_t sourcePos, int64_t count, int64_t pos)
{
    if (!fd_.valid() || !source.fd_.valid() || sourcePos < 0 || pos < 0 || count < 0)
        return false;
    constexpr int64_t kCopyBlock = int64_t(1) << 24;
    while (count > 0) {
        beforeWrite();
        loff_t in = sourcePos, out = pos;
        int64_t block = std::min(count, kCopyBlock);
        ssize_t n = copy_file_range(source.fd_.get(), &in, fd_.get(), &out, size_t(block), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A file system without the call copies through memory.
        std::string bytes;
        if (n < 0 && (errno == ENOSYS || errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL))
            n = source.readAt(sourcePos, block, bytes) && writeAt(pos, bytes) ? block : -1;
        if (n <= 0)
            return false;
        sourcePos += n;
        pos += n;
        count -= n;
    }
    return true;
}

namespace {
FileStamp stampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.time = (uint64_t(st.st_mtim.tv_sec) + kUnixEpochInFileTimeSeconds) * 10000000ull +
                 uint64_t(st.st_mtim.tv_nsec) / 100;
    stamp.size = st.st_size;
    stamp.inode = st.st_ino;
    stamp.device = st.st_dev;
    return stamp;
}
} // namespace

FileStamp TableFile::stamp() const
{
    struct stat st;
    if (!fd_.valid() || fstat(fd_.get(), &st) != 0)
        return {};
    return stampOf(st);
}

FileStamp StampOfFile(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {};
    return stampOf(st);
}

bool RenameTableFile(const std::string &from, const std::string &to)
{
    beforeWrite();
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    platform::syncFolderOf(to);
    return true;
}

bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace ferlio
