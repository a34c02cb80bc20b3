#pragma once

// The records of a zip archive as the reader keeps them (PKWARE's APPNOTE field names). Sizes and
// offsets are already widened from the Zip64 extra field where it applies.

#include <cstdint>
#include <string>

namespace ferlio {

inline constexpr std::uint32_t CentralSignature = 0x02014b50;
inline constexpr std::uint32_t LocalSignature = 0x04034b50;
inline constexpr std::uint32_t EndSignature = 0x06054b50;
inline constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;

struct TZipHeaderInfo {
    std::uint16_t versionMadeBy = 45;
    std::uint16_t versionNeeded = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 8;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t diskNumberStart = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localHeaderOffset = 0;
    std::string folder;   // stored folder part with '/' separators and a trailing '/', or ""
    std::string fileName; // stored name after the last separator; "" for a folder entry

    bool encrypted() const { return flags & 1; }
    bool hasDataDescriptor() const { return flags & 8; }
    std::string fullName() const { return folder + fileName; }
};

struct TEndCentral {
    std::uint32_t diskNumber = 0;
    std::uint32_t centralDisk = 0;
    std::uint64_t entriesOnDisk = 0;
    std::uint64_t entries = 0;
    std::uint64_t centralSize = 0;
    std::uint64_t centralOffset = 0;
    std::uint16_t commentLength = 0;
    std::uint64_t commentOffset = 0; // where the archive comment begins
    bool zip64 = false;
};

} // namespace ferlio
