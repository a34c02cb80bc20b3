#include "recording/id3_text.h"

#include "foundation/app_paths.h"
#include "platform/text/code_page.h"

#include <algorithm>

namespace ferlio {

namespace {

std::string withoutZeros(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

// The ISO-8859-1 bytes of a UTF-8 text, or false when a character does not fit.
bool toLatin1(const std::string &utf8, std::string &latin1)
{
    latin1.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            latin1.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            if ((next & 0xC0) != 0x80)
                return false;
            latin1.push_back(static_cast<char>(((c & 0x03) << 6) | (next & 0x3F)));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

std::string DecodeID3Text(std::uint8_t encoding, std::string_view bytes)
{
    switch (encoding) {
    case kID3Utf16:
        return withoutZeros(platform::toUtf8(bytes.substr(0, bytes.size() & ~std::size_t {1}), "UTF-16"));
    case kID3Utf16BE:
        return withoutZeros(platform::toUtf8(bytes.substr(0, bytes.size() & ~std::size_t {1}), "UTF-16BE"));
    case kID3Utf8:
        return withoutZeros(std::string(bytes));
    default:
        return DecodeLegacyTagText(bytes);
    }
}

std::string EncodeID3Text(const std::string &utf8, std::uint8_t &encoding)
{
    std::string latin1;
    if (toLatin1(utf8, latin1)) {
        encoding = kID3Latin1;
        return latin1;
    }
    encoding = kID3Utf16;
    return "\xFF\xFE" + platform::fromUtf8(utf8, "UTF-16LE");
}

std::size_t SkipID3String(std::uint8_t encoding, std::string_view bytes, std::size_t from)
{
    if (encoding == kID3Utf16 || encoding == kID3Utf16BE) {
        for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
            if (bytes[i] == '\0' && bytes[i + 1] == '\0')
                return i + 2;
        }
        return bytes.size();
    }
    const std::size_t zero = bytes.find('\0', from);
    return zero == std::string_view::npos ? bytes.size() : zero + 1;
}

std::string DecodeLegacyTagText(std::string_view bytes)
{
    return withoutZeros(platform::decodeText(bytes, platform::legacyCodePage(CurLanguage())));
}

std::string EncodeLegacyTagText(const std::string &utf8)
{
    return platform::fromUtf8(utf8, platform::legacyCodePage(CurLanguage()));
}

} // namespace ferlio
