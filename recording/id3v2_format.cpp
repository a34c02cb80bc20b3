#include "recording/id3v2_format.h"

#include "recording/byte_order.h"

#include <cctype>

namespace ferlio {

namespace {

const std::uint8_t *bytesOf(std::string_view text)
{
    return reinterpret_cast<const std::uint8_t *>(text.data());
}

bool synchsafe(std::string_view four)
{
    for (char c : four) {
        if ((static_cast<unsigned char>(c) & 0x80) != 0)
            return false;
    }
    return true;
}

std::uint32_t decodeSynchsafe(std::string_view four)
{
    std::uint32_t value = 0;
    for (char c : four)
        value = value << 7 | (static_cast<unsigned char>(c) & 0x7F);
    return value;
}

bool frameId(std::string_view id)
{
    for (char c : id) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

std::optional<ID3v2Header> ParseID3v2Header(std::string_view bytes)
{
    if (bytes.size() < kID3v2HeaderSize || bytes.substr(0, 3) != "ID3" || !synchsafe(bytes.substr(6, 4)))
        return std::nullopt;
    ID3v2Header header;
    header.major = static_cast<unsigned char>(bytes[3]);
    header.revision = static_cast<unsigned char>(bytes[4]);
    header.flags = static_cast<std::uint8_t>(bytes[5]);
    header.size = decodeSynchsafe(bytes.substr(6, 4));
    return header;
}

std::vector<ID3v2Frame> ParseID3v2Frames(const ID3v2Header &header, std::string_view body)
{
    std::vector<ID3v2Frame> frames;
    std::size_t pos = 0;
    if (header.extendedHeader() && body.size() >= 4) {
        // Version 2.3 counts the size without its own four bytes, 2.4 with them (and synchsafe).
        pos =
            header.major == 4 ? decodeSynchsafe(body.substr(0, 4)) : 4 + std::size_t {GetBE32(bytesOf(body))};
    }
    while (pos + kID3v2HeaderSize <= body.size()) {
        const std::string_view frameHeader = body.substr(pos, kID3v2HeaderSize);
        if (!frameId(frameHeader.substr(0, 4)))
            break; // padding, or garbage
        const std::string_view sizeBytes = frameHeader.substr(4, 4);
        std::size_t size = header.major == 4 && synchsafe(sizeBytes) ? decodeSynchsafe(sizeBytes)
                                                                     : GetBE32(bytesOf(sizeBytes));
        const std::size_t remaining = body.size() - pos - kID3v2HeaderSize;
        size = std::min(size, remaining);
        ID3v2Frame frame;
        frame.id = std::string(frameHeader.substr(0, 4));
        frame.flags[0] = static_cast<std::uint8_t>(frameHeader[8]);
        frame.flags[1] = static_cast<std::uint8_t>(frameHeader[9]);
        frame.data = std::string(body.substr(pos + kID3v2HeaderSize, size));
        frames.push_back(std::move(frame));
        pos += kID3v2HeaderSize + size;
    }
    return frames;
}

std::string Resynchronise(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0')
            ++i;
    }
    return out;
}

std::string EncodeSynchsafe(std::uint32_t value)
{
    return {static_cast<char>((value >> 21) & 0x7F), static_cast<char>((value >> 14) & 0x7F),
            static_cast<char>((value >> 7) & 0x7F), static_cast<char>(value & 0x7F)};
}

std::string EncodeID3v2Frame(const std::string &id, const std::uint8_t flags[2], const std::string &data)
{
    std::uint8_t size[4];
    PutBE32(size, static_cast<std::uint32_t>(data.size()));
    return id + std::string(reinterpret_cast<char *>(size), 4) + static_cast<char>(flags[0]) +
           static_cast<char>(flags[1]) + data;
}

} // namespace ferlio
