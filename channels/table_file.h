#pragma once

// One open file of a channel table (the text file or an index file), read and written at byte
// positions. Every call reports failure through its result and never throws; a failed write or
// move leaves the bytes already written in place. Not shared between threads.

#include "platform/fs/scoped_fd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ferlio {

// The last-write time of a file as a Windows FILETIME (100 ns units since 1601-01-01), its size and
// its identity (device and inode); 0, -1 and 0 when the file cannot be found.
struct FileStamp {
    uint64_t time = 0;
    int64_t size = -1;
    uint64_t inode = 0;
    uint64_t device = 0;
};

class TableFile {
public:
    enum class Mode { Read, ReadWrite, Create, CreateEmpty };

    TableFile() = default;
    explicit TableFile(const std::string &path, Mode mode) { open(path, mode); }

    bool open(const std::string &path, Mode mode);
    void close() { fd_.reset(); }
    bool isOpen() const { return fd_.valid(); }

    // -1 on failure.
    int64_t size() const;
    // The whole count of bytes or nothing: false on a short read.
    bool readAt(int64_t pos, int64_t count, std::string &out) const;
    bool writeAt(int64_t pos, std::string_view bytes);
    bool resize(int64_t newSize);
    // Grows the file to newSize with the disk space really allocated, so that the moves that fill
    // it cannot run out of space half way. The size is unchanged on failure.
    bool reserve(int64_t newSize);
    // Copies count bytes from from to to in 2048-byte blocks, in the order that keeps overlapping
    // ranges intact.
    bool move(int64_t from, int64_t to, int64_t count);
    // Copies count bytes of source from sourcePos to this file at pos, inside the kernel.
    bool copyFrom(const TableFile &source, int64_t sourcePos, int64_t count, int64_t pos);
    // Puts what was written on disk.
    bool sync();
    // Identity and size of the open file.
    FileStamp stamp() const;

private:
    platform::ScopedFd fd_;
};

FileStamp StampOfFile(const std::string &path);

// Called before every change a TableFile makes on disk (each write, resize, moved block and sync), so
// that a test can stop the process at any one of them and look at what a kill leaves behind.
void SetTableWriteHookForTesting(std::function<void()> hook);

bool FileExists(const std::string &path);

// Puts from in the place of to by one rename, and makes that durable.
bool RenameTableFile(const std::string &from, const std::string &to);

} // namespace ferlio
