#pragma once

// INI files read and written as Windows private-profile files are:
// - section and key names match without regard to letter case; blanks around names and values
//   are ignored, and a value in matching quotes loses them;
// - the first of duplicate sections or keys wins;
// - a write changes the file in place, keeping the order of everything else and its comments,
//   and replaces the file as a whole (written beside it, then renamed), with CR LF line ends.
//
// The file is read once when the object is made; every write goes to disk at once. A file that
// is missing reads as empty. A file that cannot be trusted (binary, larger than 16 MB, unreadable)
// reads as empty and refuses every write, so that a file holding data is never overwritten with
// defaults. Text that is not UTF-8 as a whole is read in the legacy code page given.
// One object belongs to one thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A value read as readInteger reads it: decimal, "0x" or "$" hexadecimal, blanks around it ignored;
// nothing when it is not a number.
std::optional<int> parseIniInteger(std::string_view text);

class IniFile {
public:
    explicit IniFile(std::string path, const char *legacyCodePage = "CP1252");

    const std::string &path() const { return path_; }
    // False when the file exists but could not be used (see above).
    bool usable() const { return usable_; }

    std::string readString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // Decimal or "0x" hexadecimal; the default when the value is not a number.
    int readInteger(std::string_view section, std::string_view key, int def) const;
    // "0" is false, any other number true; the default when not a number.
    bool readBool(std::string_view section, std::string_view key, bool def) const;
    double readFloat(std::string_view section, std::string_view key, double def) const;

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> readSections() const;
    // Key names of a section, first occurrences only, in file order.
    std::vector<std::string> readSection(std::string_view section) const;
    // "key=value" of every key of a section, first occurrences only, in file order.
    std::vector<std::string> readSectionValues(std::string_view section) const;

    // Each returns false on failure, with a log line.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    bool writeInteger(std::string_view section, std::string_view key, int value);
    bool writeBool(std::string_view section, std::string_view key, bool value);
    bool writeFloat(std::string_view section, std::string_view key, double value);
    bool deleteKey(std::string_view section, std::string_view key);
    bool eraseSection(std::string_view section);

    // Collect writes in memory until endBatch(), which saves once. Saves nothing when no write
    // happened.
    void beginBatch() { ++batchDepth_; }
    bool endBatch();

private:
    struct Index;
    // Built on the first lookup after a change, so that a start's many reads do not scan the file.
    const Index &index() const;
    void changed() { index_.reset(); }
    // Index of the section's header line, or -1.
    int findSection(std::string_view section) const;
    // End of the section starting at header (the next header's index, or the line count).
    int sectionEnd(int header) const;
    int findKey(int header, std::string_view key) const;
    bool save();

    std::string path_;
    std::vector<std::string> lines_;
    bool usable_ = true;
    int batchDepth_ = 0;
    bool dirty_ = false;
    // Shared by copies: it holds line numbers and names only, valid while lines_ is unchanged.
    mutable std::shared_ptr<const Index> index_;
};

} // namespace platform
