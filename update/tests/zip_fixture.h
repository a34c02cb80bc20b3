#pragma once

// Archives written byte by byte for the zip reader's tests (and its benchmark): what Python and
// Debian's zip cannot make (Zip64 end records, legacy methods, broken fields), plus small encoders
// for the legacy methods: shrink (1), reduce (2-5) and implode (6).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ferlio::test {

struct FixtureEntry {
    FixtureEntry(std::string entryName, std::string contents, std::uint16_t entryMethod = 0,
                 std::string storedBytes = {}, std::uint16_t entryFlags = 0)
        : name(std::move(entryName)), data(std::move(contents)), method(entryMethod),
          stored(std::move(storedBytes)), flags(entryFlags)
    {
    }

    std::string name;
    std::string data; // the uncompressed contents
    std::uint16_t method = 0;
    std::string stored; // the stored bytes; empty means the data as it is (method 0)
    std::uint16_t flags = 0;
    std::uint16_t versionMadeBy =
        20; // host in the high byte: 0 DOS, 3 Unix (mode in externalAttributes >> 16)
    std::uint32_t externalAttributes = 0;
    std::uint16_t dosTime = 0x6000; // 12:00:00
    std::uint16_t dosDate = 0x5A21; // 2025-01-01
    std::int64_t crcOverride = -1;
    std::int64_t sizeOverride = -1; // the stated uncompressed size
};

struct FixtureOptions {
    bool zip64 = false;
    std::string comment;
    std::int64_t centralOffsetOverride = -1;
};

std::string BuildZip(const std::vector<FixtureEntry> &entries, const FixtureOptions &options = {});
std::uint32_t Crc32(const std::string &data);
std::string RawDeflate(const std::string &data);

std::string ShrinkEncode(const std::string &data);
std::string ReduceEncode(const std::string &data, int factor, bool followerSets);
// flags: bit 1 the 8 KB window, bit 2 the literal tree.
std::string ImplodeEncode(const std::string &data, std::uint16_t flags);

} // namespace ferlio::test
