/*
 * Reads the digests and size an update description gives for a package section, then checks a file
 * against them. ReadPackageFacts turns an unusable SHA-256 or size into "not given", and
 * PackageMismatch compares only what is given, from the cheapest check to the dearest.
 */
#include "update/package_facts.h"

#include "platform/hash/file_digests.h"
#include "platform/text/ascii_text.h"

#include <charconv>
#include <filesystem>

namespace ferlio {

using platform::Digest;

TPackageFacts ReadPackageFacts(const TUpdateDescription &description, std::string_view section)
{
    TPackageFacts facts;
    facts.md5 = description.ReadString(section, "MD5");
    const std::string sha256 = platform::lowerAscii(description.ReadString(section, "SHA256"));
    if (sha256.size() == 64 && sha256.find_first_not_of("0123456789abcdef") == std::string::npos)
        facts.sha256 = sha256;
    const std::string size = description.ReadString(section, "Size");
    std::int64_t bytes = -1;
    // The whole text has to be a number: 12x stops before the end, an empty text is an error and
    // -5 is below zero, so all three leave the size at -1.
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
    // Compared before the digests, so a package of the wrong length is refused without being read.
    if (facts.size >= 0 && static_cast<std::int64_t>(size) != facts.size)
        return "its size is " + std::to_string(size) + ", not " + std::to_string(facts.size);
    // One reading of the package gives every digest the description names.
    const bool bySha256 = !facts.sha256.empty(), byMd5 = !facts.md5.empty();
    if (!bySha256 && !byMd5)
        return {};
    const auto digests = bySha256 && byMd5 ? platform::fileDigestsHex(fileName, {Digest::Sha256, Digest::Md5})
                         : bySha256        ? platform::fileDigestsHex(fileName, {Digest::Sha256})
                                           : platform::fileDigestsHex(fileName, {Digest::Md5});
    // With both digests asked for, SHA-256 is first and MD5 last; with one, front and back are the
    // same element. If the reading fails, both stay empty and the comparison below reports a
    // mismatch.
    const std::string sha256 = digests && bySha256 ? digests->front() : "";
    const std::string md5 = digests && byMd5 ? digests->back() : "";
    if (bySha256 && sha256 != facts.sha256)
        return "its SHA-256 is " + sha256 + ", not " + facts.sha256;
    if (byMd5 && platform::lowerAscii(md5) != platform::lowerAscii(facts.md5))
        return "its MD5 is " + md5 + ", not " + facts.md5;
    return {};
}

} // namespace ferlio
