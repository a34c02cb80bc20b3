#include "platform/system/version_stamp.h"

#include "platform/system/section_stamp.h"

#include <cctype>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

// The room after the version lets a build be restamped.
FERLIO_SECTION_STAMP(".ferlio_version", kVersionStampBytes, "FERLIO-VERSION-", "STAMP:", FERLIO_VERSION);

template <typename T> bool readAt(std::string_view file, std::uint64_t offset, T &value)
{
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return true;
}

} // namespace

std::string programVersion()
{
    return std::string(stampText(stamp, sizeof stamp, marker).value_or(""));
}

std::optional<std::pair<std::size_t, std::size_t>> versionStampSection(std::string_view file)
{
    Elf64_Ehdr header {};
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    Elf64_Shdr names {};
    if (!readAt(file, header.e_shoff + std::uint64_t {header.e_shstrndx} * sizeof(Elf64_Shdr), names))
        return std::nullopt;
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section {};
        if (!readAt(file, header.e_shoff + i * sizeof(Elf64_Shdr), section))
            return std::nullopt;
        constexpr std::string_view wanted = ".ferlio_version";
        // Offsets are the file's to choose: each bound is checked so that no sum can wrap.
        if (section.sh_name >= names.sh_size || names.sh_offset > file.size() ||
            section.sh_name > file.size() - names.sh_offset ||
            file.size() - names.sh_offset - section.sh_name < wanted.size() + 1)
            continue;
        const std::uint64_t nameAt = std::uint64_t {names.sh_offset} + section.sh_name;
        if (file.substr(nameAt, wanted.size() + 1) != std::string_view(wanted.data(), wanted.size() + 1))
            continue;
        if (section.sh_type != SHT_PROGBITS || section.sh_offset > file.size() ||
            section.sh_size > file.size() - section.sh_offset)
            return std::nullopt;
        return std::make_pair(static_cast<std::size_t>(section.sh_offset),
                              static_cast<std::size_t>(section.sh_size));
    }
    return std::nullopt;
}

std::optional<std::string> readVersionStamp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto section = versionStampSection(data);
    if (!section)
        return std::nullopt;
    const std::optional<std::string_view> text =
        stampText(data.data() + section->first, section->second, marker);
    if (!text)
        return std::nullopt;
    const std::string_view version = *text;
    if (version.empty() || !std::isdigit(static_cast<unsigned char>(version[0])) ||
        version.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    return std::string(version);
}

} // namespace platform
