#include "update/zip/zip_directory.h"

#include "update/zip/zip_errors.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <strings.h>

namespace ferlio {

namespace {

constexpr std::size_t EndRecordSize = 22;
constexpr std::size_t MaxEndSearch = EndRecordSize + 65535;
constexpr std::size_t CentralHeaderSize = 46;
constexpr std::size_t LocalHeaderSize = 30;
constexpr std::uint32_t Max32 = 0xFFFFFFFF;

std::optional<TEndCentral> findEndRecord(const ZipFile &file)
{
    const std::uint64_t size = file.size();
    if (size == 0)
        return TEndCentral {};
    if (size < EndRecordSize)
        return std::nullopt;
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, MaxEndSearch));
    const std::uint64_t tailStart = size - tailSize;
    const std::string tail = file.readAt(tailStart, tailSize);
    for (std::size_t pos = tailSize - EndRecordSize + 1; pos-- > 0;) {
        if (le32(tail, pos) != EndSignature)
            continue;
        TEndCentral end;
        end.diskNumber = le16(tail, pos + 4);
        end.centralDisk = le16(tail, pos + 6);
        end.entriesOnDisk = le16(tail, pos + 8);
        end.entries = le16(tail, pos + 10);
        end.centralSize = le32(tail, pos + 12);
        end.centralOffset = le32(tail, pos + 16);
        end.commentLength = le16(tail, pos + 20);
        end.commentOffset = tailStart + pos + EndRecordSize;
        const std::uint64_t endPos = tailStart + pos;
        if (endPos >= 20) {
            const std::string locator = file.readAt(endPos - 20, 20);
            if (le32(locator, 0) == Zip64LocatorSignature) {
                const std::string record = file.readAt(le64(locator, 8), 56);
                if (le32(record, 0) != Zip64EndSignature)
                    throw EBadZipFile(ZipText::NotAZip);
                end.zip64 = true;
                end.diskNumber = le32(record, 16);
                end.centralDisk = le32(record, 20);
                end.entriesOnDisk = le64(record, 24);
                end.entries = le64(record, 32);
                end.centralSize = le64(record, 40);
                end.centralOffset = le64(record, 48);
            }
        }
        return end;
    }
    return std::nullopt;
}

// Widens the fields marked 0xFFFFFFFF from the Zip64 extra field (id 1), in APPNOTE's order.
void readZip64Extra(const std::string &extra, TZipHeaderInfo &entry, bool local)
{
    for (std::size_t pos = 0; pos + 4 <= extra.size();) {
        const std::uint16_t id = le16(extra, pos);
        const std::uint16_t length = le16(extra, pos + 2);
        if (pos + 4 + length > extra.size())
            return;
        if (id == 1) {
            std::size_t at = pos + 4;
            const std::size_t end = at + length;
            auto take = [&](std::uint64_t &field) {
                if (at + 8 <= end) {
                    field = le64(extra, at);
                    at += 8;
                }
            };
            if (local || entry.uncompressedSize == Max32)
                take(entry.uncompressedSize);
            if (local || entry.compressedSize == Max32)
                take(entry.compressedSize);
            if (!local && entry.localHeaderOffset == Max32)
                take(entry.localHeaderOffset);
            return;
        }
        pos += 4 + length;
    }
}

std::vector<TZipHeaderInfo> readCentral(const std::string &central, std::uint64_t entries)
{
    if (entries > central.size() / CentralHeaderSize)
        throw EBadZipFile(ZipText::NotAZip);
    std::vector<TZipHeaderInfo> result;
    result.reserve(static_cast<std::size_t>(entries));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (pos + CentralHeaderSize > central.size() || le32(central, pos) != CentralSignature)
            throw EBadZipFile(ZipText::NotAZip);
        TZipHeaderInfo entry;
        entry.versionMadeBy = le16(central, pos + 4);
        entry.versionNeeded = le16(central, pos + 6);
        entry.flags = le16(central, pos + 8);
        entry.method = le16(central, pos + 10);
        entry.dosTime = le16(central, pos + 12);
        entry.dosDate = le16(central, pos + 14);
        entry.crc32 = le32(central, pos + 16);
        entry.compressedSize = le32(central, pos + 20);
        entry.uncompressedSize = le32(central, pos + 24);
        const std::size_t nameLength = le16(central, pos + 28);
        const std::size_t extraLength = le16(central, pos + 30);
        const std::size_t commentLength = le16(central, pos + 32);
        entry.diskNumberStart = le16(central, pos + 34);
        entry.internalAttributes = le16(central, pos + 36);
        entry.externalAttributes = le32(central, pos + 38);
        entry.localHeaderOffset = le32(central, pos + 42);
        pos += CentralHeaderSize;
        if (pos + nameLength + extraLength + commentLength > central.size())
            throw EBadZipFile(ZipText::NotAZip);
        SplitStoredName(central.substr(pos, nameLength), entry);
        readZip64Extra(central.substr(pos + nameLength, extraLength), entry, false);
        pos += nameLength + extraLength + commentLength;
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<TZipHeaderInfo> readCentralAt(const ZipFile &file, const TEndCentral &end, std::uint64_t offset)
{
    if (offset > file.size() || end.centralSize > file.size() - offset)
        throw EBadZipFile(ZipText::NotAZip);
    return readCentral(file.readAt(offset, static_cast<std::size_t>(end.centralSize)), end.entries);
}

std::vector<TZipHeaderInfo> rebuildFromLocalHeaders(const ZipFile &file, const std::string &zipName)
{
    const std::string extension = std::filesystem::path(zipName).extension().string();
    std::uint64_t pos = strcasecmp(extension.c_str(), ".exe") == 0 ? 14000 : 0;
    // Find the first local header.
    constexpr std::size_t Piece = 10240;
    bool found = false;
    while (!found && pos + 4 <= file.size()) {
        std::string piece(Piece + 3, '\0');
        piece.resize(file.readSome(pos, piece.data(), piece.size()));
        for (std::size_t i = 0; i + 4 <= piece.size(); ++i)
            if (le32(piece, i) == LocalSignature) {
                pos += i;
                found = true;
                break;
            }
        if (!found)
            pos += Piece;
    }
    std::vector<TZipHeaderInfo> entries;
    while (found && pos + LocalHeaderSize <= file.size()) {
        const std::string header = file.readAt(pos, LocalHeaderSize);
        if (le32(header, 0) != LocalSignature)
            break;
        TZipHeaderInfo entry;
        entry.versionNeeded = le16(header, 4);
        entry.flags = le16(header, 6);
        entry.method = le16(header, 8);
        entry.dosTime = le16(header, 10);
        entry.dosDate = le16(header, 12);
        entry.crc32 = le32(header, 14);
        entry.compressedSize = le32(header, 18);
        entry.uncompressedSize = le32(header, 22);
        entry.localHeaderOffset = pos;
        const std::size_t nameLength = le16(header, 26);
        const std::size_t extraLength = le16(header, 28);
        const std::string rest = file.readAt(pos + LocalHeaderSize, nameLength + extraLength);
        SplitStoredName(rest.substr(0, nameLength), entry);
        if (entry.compressedSize == Max32 || entry.uncompressedSize == Max32)
            readZip64Extra(rest.substr(nameLength), entry, true);
        // Sizes that follow the data cannot be known without decoding it: the rebuild stops there.
        if (entry.hasDataDescriptor() && entry.compressedSize == 0 && entry.uncompressedSize == 0)
            break;
        // A stated size may reach past the end or wrap around to an earlier header: positions only
        // move forward and stay inside the file, and such an entry ends the rebuild.
        const std::uint64_t dataStart = pos + LocalHeaderSize + nameLength + extraLength;
        const bool pastEnd = dataStart > file.size() || entry.compressedSize > file.size() - dataStart;
        entries.push_back(std::move(entry));
        if (pastEnd)
            break;
        pos = dataStart + entries.back().compressedSize;
    }
    if (entries.empty())
        throw EBadZipFile(ZipText::NotAZip);
    return entries;
}

std::optional<ZipDirectory> readSeparateCentral(const std::string &zipName)
{
    const std::string zfcName = std::filesystem::path(zipName).replace_extension(".zfc").string();
    std::error_code error;
    if (zfcName == zipName || !std::filesystem::is_regular_file(zfcName, error))
        return std::nullopt;
    const ZipFile zfc(zfcName);
    const auto end = findEndRecord(zfc);
    if (!end || zfc.size() == 0)
        return std::nullopt;
    // The .zfc holds the central directory right before its end record.
    const std::uint64_t endPos = end->commentOffset - EndRecordSize;
    if (end->centralSize > endPos)
        throw EBadZipFile(ZipText::NotAZip);
    return ZipDirectory {*end, readCentralAt(zfc, *end, endPos - end->centralSize)};
}

} // namespace

void SplitStoredName(const std::string &stored, TZipHeaderInfo &entry)
{
    std::string name = stored;
    std::replace(name.begin(), name.end(), '\\', '/');
    const auto slash = name.rfind('/');
    entry.folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    entry.fileName = slash == std::string::npos ? name : name.substr(slash + 1);
}

ZipDirectory ReadZipDirectory(const ZipFile &file, const std::string &zipName, TIncompleteZipMode mode)
{
    const auto end = findEndRecord(file);
    if (!end || end->diskNumber < end->centralDisk) {
        if (auto separate = readSeparateCentral(zipName))
            return *separate;
        switch (mode) {
        case TIncompleteZipMode::izAssumeNotAZip:
            throw ENotAZipFile(ZipText::NotAZip);
        case TIncompleteZipMode::izAssumeMulti:
            throw EIncompleteZip(ZipText::IncompleteZip);
        case TIncompleteZipMode::izAssumeBad:
            return ZipDirectory {TEndCentral {}, rebuildFromLocalHeaders(file, zipName)};
        }
    }
    ZipDirectory directory {*end, {}};
    if (file.size() == 0)
        return directory;
    try {
        directory.entries = readCentralAt(file, *end, end->centralOffset);
    } catch (const EZipError &) {
        directory.entries = rebuildFromLocalHeaders(file, zipName);
    }
    return directory;
}

} // namespace ferlio
