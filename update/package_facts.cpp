#include "update/package_facts.h"

#include "platform/text/ascii_text.h"
#include "update/update_md5.h"
#include "update/update_signature.h"

#include <charconv>
#include <filesystem>

namespace ferlio {

TPackageFacts ReadPackageFacts(const TUpdateDescription &description, std::string_view section)
{
    TPackageFacts facts;
    facts.md5 = description.ReadString(section, "MD5");
    const std::string sha256 = platform::lowerAscii(description.ReadString(section, "SHA256"));
    if (sha256.size() == 64 && sha256.find_first_not_of("0123456789abcdef") == std::string::npos)
        facts.sha256 = sha256;
    const std::string size = description.ReadString(section, "Size");
    std::int64_t bytes = -1;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
    if (error == std::errc() && end == size.data() + size.size() && bytes >= 0)
        facts.size = bytes;
    return facts;
}

std::string PackageMismatch(const std::string &fileName, const TPackageFacts &facts)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(fileName, error);
    if (error)
        return "the package is missing";
    if (facts.size >= 0 && static_cast<std::int64_t>(size) != facts.size)
        return "its size is " + std::to_string(size) + ", not " + std::to_string(facts.size);
    if (!facts.sha256.empty()) {
        const std::string actual = FileSha256(fileName);
        if (actual != facts.sha256)
            return "its SHA-256 is " + actual + ", not " + facts.sha256;
    }
    if (!facts.md5.empty()) {
        const std::string actual = FileMD5(fileName);
        if (platform::lowerAscii(actual) != platform::lowerAscii(facts.md5))
            return "its MD5 is " + actual + ", not " + facts.md5;
    }
    return {};
}

} // namespace ferlio
