#include "channels/table_journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace ferlio {

namespace {

// The mark, eight 64-bit little-endian fields (old size, from, old end, new length, saved length,
// device, inode, new inode), the new bytes of a change in place, the saved old bytes, and a CRC-32
// of everything after the mark.
constexpr std::string_view kMark = "FerlioJournal2\r\n";
constexpr size_t kFields = 8;
constexpr size_t kHead = kMark.size() + kFields * 8;
constexpr size_t kCrcBytes = 4;

uint32_t checksum(std::string_view bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB at a time.
    while (!bytes.empty()) {
        size_t n = std::min<size_t>(bytes.size(), 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.data()), uInt(n));
        bytes.remove_prefix(n);
    }
    return uint32_t(crc);
}

} // namespace

std::string EncodeTableJournal(const TableJournal &journal)
{
    std::array<uint64_t, kFields> fields = {uint64_t(journal.oldSize),
                                            uint64_t(journal.from),
                                            uint64_t(journal.oldEnd),
                                            uint64_t(journal.newLength),
                                            journal.oldBytes.size(),
                                            journal.device,
                                            journal.inode,
                                            journal.newInode};
    std::string bytes;
    bytes.reserve(kHead + journal.newBytes.size() + journal.oldBytes.size() + kCrcBytes);
    bytes += kMark;
    bytes.append(reinterpret_cast<const char *>(fields.data()), kFields * 8);
    bytes += journal.newBytes;
    bytes += journal.oldBytes;
    uint32_t crc = checksum(std::string_view(bytes).substr(kMark.size()));
    bytes.append(reinterpret_cast<const char *>(&crc), kCrcBytes);
    return bytes;
}

std::optional<TableJournal> DecodeTableJournal(std::string_view bytes, int64_t maxSize)
{
    if (bytes.size() < kHead + kCrcBytes || !bytes.starts_with(kMark))
        return std::nullopt;
    std::array<uint64_t, kFields> fields {};
    std::memcpy(fields.data(), bytes.data() + kMark.size(), kFields * 8);
    auto [oldSize, from, oldEnd, newLength, savedLength, device, inode, newInode] = fields;
    // Every field within the limits first, so that no sum below can wrap.
    uint64_t limit = uint64_t(maxSize);
    if (oldSize > limit || from > oldEnd || oldEnd > oldSize || newLength > limit || savedLength > limit)
        return std::nullopt;
    const uint64_t storedNew = newInode != 0 ? 0 : newLength;
    if (bytes.size() - kHead - kCrcBytes != storedNew + savedLength)
        return std::nullopt;
    uint32_t crc = 0;
    std::memcpy(&crc, bytes.data() + bytes.size() - kCrcBytes, kCrcBytes);
    if (crc != checksum(bytes.substr(kMark.size(), bytes.size() - kMark.size() - kCrcBytes)))
        return std::nullopt;
    TableJournal journal;
    journal.oldSize = int64_t(oldSize);
    journal.from = int64_t(from);
    journal.oldEnd = int64_t(oldEnd);
    journal.newLength = int64_t(newLength);
    journal.device = device;
    journal.inode = inode;
    journal.newInode = newInode;
    journal.newBytes = bytes.substr(kHead, storedNew);
    journal.oldBytes = bytes.substr(kHead + storedNew, savedLength);
    if (journal.newSize() > maxSize || journal.savedEnd() - journal.from != int64_t(savedLength))
        return std::nullopt;
    return journal;
}

bool JournalFitsText(const TableJournal &journal, const FileStamp &stamp, std::string_view textFromStart)
{
    const int64_t oldSize = journal.oldSize;
    const int64_t newSize = journal.newSize();
    if (stamp.size < 0 || stamp.device != journal.device)
        return false;
    if (journal.replacesFile())
        return (stamp.inode == journal.inode && stamp.size == oldSize) ||
               (stamp.inode == journal.newInode && stamp.size == newSize);
    if (stamp.inode != journal.inode)
        return false;
    if (stamp.size < std::min(oldSize, newSize) || stamp.size > std::max(oldSize, newSize) ||
        int64_t(textFromStart.size()) != stamp.size - journal.from)
        return false;
    const int64_t from = journal.from;
    const int64_t shift = newSize - oldSize;
    const int64_t newEnd = from + int64_t(journal.newBytes.size());
    // Bytes past the saved ones are the same before and after a change that keeps the size.
    const int64_t reach = std::min(stamp.size, newSize == oldSize ? journal.oldEnd : stamp.size);
    auto oldAt = [&](int64_t x) { return journal.oldBytes[size_t(x - from)]; };
    for (int64_t x = from; x < reach; ++x) {
        char found = textFromStart[size_t(x - from)];
        if (x < oldSize && found == oldAt(x))
            continue;
        if (x >= oldSize && found == '\0')
            continue;
        if (x < newSize && found == (x < newEnd ? journal.newBytes[size_t(x - from)] : oldAt(x - shift)))
            continue;
        return false;
    }
    return true;
}

} // namespace ferlio
