#pragma once

// The byte layout of ID3v2 tags: the 10-byte header with its synchsafe size and the frames, as
// versions 2.3 and 2.4 lay them out. Parsing never reads past the bytes it is given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferlio {

constexpr std::size_t kID3v2HeaderSize = 10;
constexpr std::uint32_t kID3v2MaxSize = (1u << 28) - 1;

struct ID3v2Header {
    int major = 3;
    int revision = 0;
    std::uint8_t flags = 0;
    std::uint32_t size = 0; // after the header

    bool unsynchronised() const { return (flags & 0x80) != 0; }
    bool extendedHeader() const { return (flags & 0x40) != 0; }
    bool footer() const { return major == 4 && (flags & 0x10) != 0; }
    // Header, tag and footer: the bytes the tag takes at the start of the file.
    std::int64_t totalSize() const { return kID3v2HeaderSize + size + (footer() ? kID3v2HeaderSize : 0); }
};

struct ID3v2Frame {
    std::string id;           // four characters
    std::uint8_t flags[2] {}; // as stored
    std::string data;
};

// The header of a tag, or nothing when the bytes are no ID3v2 header (or its size is not synchsafe).
std::optional<ID3v2Header> ParseID3v2Header(std::string_view bytes);

// The frames of a tag body (the bytes after the header). Stops at padding or at bytes that are no frame
// header; a frame that claims more bytes than remain is cut at the body's end. For an unsynchronised
// version 2.3 tag the body must be resynchronised first.
std::vector<ID3v2Frame> ParseID3v2Frames(const ID3v2Header &header, std::string_view body);

// Undoes unsynchronisation: every 0xFF 0x00 becomes 0xFF.
std::string Resynchronise(std::string_view bytes);

std::string EncodeSynchsafe(std::uint32_t value);
// A version 2.3 frame: id, big-endian size, flags, data.
std::string EncodeID3v2Frame(const std::string &id, const std::uint8_t flags[2], const std::string &data);

} // namespace ferlio
