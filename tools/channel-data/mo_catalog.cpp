#include "tools/channel-data/mo_catalog.h"

#include "platform/fs/files.h"

#include <cstdint>

namespace ferlio {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;

struct Reader {
    const std::string &bytes;
    bool swapped = false;

    bool word(std::size_t at, std::uint32_t &value) const
    {
        if (at + 4 > bytes.size())
            return false;
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        value = swapped ? (std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                        : (std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        return true;
    }
    // Entry i of the string table at table: its text.
    bool text(std::uint32_t table, std::uint32_t i, std::string &out) const
    {
        std::uint32_t length = 0, offset = 0;
        if (!word(table + 8 * std::size_t(i), length) || !word(table + 8 * std::size_t(i) + 4, offset) ||
            std::size_t(offset) + length > bytes.size())
            return false;
        out.assign(bytes, offset, length);
        return true;
    }
};

} // namespace

bool MoCatalog::Load(const std::string &fileName, std::string &error)
{
    messages_.clear();
    const std::optional<std::string> bytes = platform::readFile(fileName, 64u << 20);
    if (!bytes) {
        error = fileName + ": cannot be read";
        return false;
    }
    Reader reader {*bytes};
    std::uint32_t magic = 0, count = 0, originals = 0, translations = 0;
    if (!reader.word(0, magic)) {
        error = fileName + ": not a message catalogue";
        return false;
    }
    reader.swapped = magic != kMagic;
    if (!reader.word(0, magic) || magic != kMagic || !reader.word(8, count) || !reader.word(12, originals) ||
        !reader.word(16, translations)) {
        error = fileName + ": not a message catalogue";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string original, translation;
        if (!reader.text(originals, i, original) || !reader.text(translations, i, translation)) {
            error = fileName + ": entry " + std::to_string(i) + " lies outside the file";
            return false;
        }
        // Plural forms follow the first after a NUL; the header has an empty original.
        translation = translation.substr(0, translation.find('\0'));
        if (!original.empty() && !translation.empty())
            messages_[original.substr(0, original.find('\0'))] = translation;
    }
    return true;
}

std::string MoCatalog::Translate(const std::string &text) const
{
    const auto it = messages_.find(text);
    return it == messages_.end() ? text : it->second;
}

} // namespace ferlio
