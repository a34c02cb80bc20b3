#pragma once

// Texts of ID3 tags. The program keeps UTF-8; tags hold ISO-8859-1, UTF-16 or UTF-8 (ID3v2, by the
// frame's encoding byte) or the legacy code page of the user's language (ID3v1, and ISO-8859-1 frames
// written by older programs that put their code page there). Never fails.

#include <cstdint>
#include <string>
#include <string_view>

namespace ferlio {

constexpr std::uint8_t kID3Latin1 = 0;
constexpr std::uint8_t kID3Utf16 = 1; // with a byte-order mark
constexpr std::uint8_t kID3Utf16BE = 2;
constexpr std::uint8_t kID3Utf8 = 3;

// The text of one string in the given encoding, without terminators or embedded zeros.
std::string DecodeID3Text(std::uint8_t encoding, std::string_view bytes);
// ISO-8859-1 when every character fits (encoding 0), else UTF-16 with a byte-order mark (encoding 1).
std::string EncodeID3Text(const std::string &utf8, std::uint8_t &encoding);
// The position just after the first string terminator at or after from (one zero byte, or two aligned
// zero bytes for UTF-16), or the end of bytes when there is none.
std::size_t SkipID3String(std::uint8_t encoding, std::string_view bytes, std::size_t from);

// ID3v1 texts in the legacy code page of the current language.
std::string DecodeLegacyTagText(std::string_view bytes);
std::string EncodeLegacyTagText(const std::string &utf8);

} // namespace ferlio
