#pragma once

// The update description a server answers with: an INI text read in memory. Section and key names
// match without regard to letter case, blanks around names and values are ignored, the first of
// duplicate keys wins, and lines that are neither "[section]" nor "key=value" are skipped. Read
// only once built; one thread at a time.

#include <string>
#include <string_view>
#include <vector>

namespace ferlio {

class TUpdateDescription {
public:
    explicit TUpdateDescription(std::string_view text);

    std::string ReadString(std::string_view section, std::string_view key, const std::string &def = {}) const;
    // Decimal; def when the value is missing or not a whole number.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // The keys of section written as whole numbers from 1 to last, ascending: a stated count may
    // be far larger than the entries that are there.
    std::vector<int> NumberedKeys(std::string_view section, int last) const;

private:
    struct Value {
        std::string section; // lower-case
        std::string key;     // lower-case
        std::string value;
    };
    const Value *find(std::string_view section, std::string_view key) const;

    std::vector<Value> values_;
};

} // namespace ferlio
