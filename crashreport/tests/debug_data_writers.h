// Writers of JCL "JDBG" and TD32 debug data, byte by byte, for the readers' tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap::testing {

// Builds binary debug data in memory, so that tests can choose addresses, names and lines freely
// and can also produce damaged files. Both writers work in two stages: calls such as addName,
// symbol or proc collect rows, and build() lays them out and patches in offsets once the positions
// are known. A name has to be added before a row can refer to it, because rows hold the number
// addName returns. The helpers write the lowest byte first, whatever the byte order of the host.
inline void putWord(std::string &out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

inline void putDword(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Overwrites four bytes that must already exist; the writers reserve zeros and patch them once the
// position is known.
inline void setDword(std::string &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rows go out in the order they were added, without sorting, so a test that wants a regular table
// adds them by ascending address.
class JdbgWriter {
public:
    enum class NameForm { Xored, AtPacked, Packed };

    // Returns the name reference (position in the names area plus 1).
    uint32_t addName(const std::string &text, NameForm form = NameForm::Packed)
    {
        // Counting from 1 leaves 0 free for "no name", the default of a symbol's second name.
        const uint32_t reference = static_cast<uint32_t>(names_.size()) + 1;
        if (form == NameForm::Xored) {
            names_ += '\x01';
            // 0xAA would turn into 0 and end the name early, so that one character is stored as it
            // is.
            for (unsigned char c : text)
                names_ += static_cast<char>(c == 0xAA ? c : c ^ 0xAA);
            names_ += '\0';
            return reference;
        }
        if (form == NameForm::AtPacked)
            names_ += '\x02';
        // Four 6-bit codes go into three bytes. Characters other than letters and digits all
        // become 63, so a path would lose its punctuation here and needs Xored.
        std::vector<unsigned> codes;
        for (char c : text)
            codes.push_back(c >= '0' && c <= '9'   ? c - '0' + 1
                            : c >= 'A' && c <= 'Z' ? c - 'A' + 11
                            : c >= 'a' && c <= 'z' ? c - 'a' + 37
                                                   : 63);
        // Code 0 ends the name and more zeros fill the last group of four: "Unit1" gives 31, 50,
        // 45, 56, 2, 0, 0, 0, which is six bytes.
        codes.push_back(0);
        while (codes.size() % 4)
            codes.push_back(0);
        for (size_t i = 0; i < codes.size(); i += 4) {
            const uint32_t bits = codes[i] | codes[i + 1] << 6 | codes[i + 2] << 12 | codes[i + 3] << 18;
            names_ += static_cast<char>(bits & 0xFF);
            names_ += static_cast<char>((bits >> 8) & 0xFF);
            names_ += static_cast<char>((bits >> 16) & 0xFF);
        }
        return reference;
    }
    void unit(uint32_t address, uint32_t name) { units_.push_back({address, name, 0}); }
    void sourceName(uint32_t address, uint32_t name) { sources_.push_back({address, name, 0}); }
    void symbol(uint32_t address, uint32_t first, uint32_t second = 0)
    {
        symbols_.push_back({address, first, second});
    }
    void line(uint32_t address, uint32_t number) { lines_.push_back({address, number, 0}); }

    bool checksumFlag = true;
    bool endMarkers = true;

    std::string build() const
    {
        std::string data = "JDBG";
        data += '\x01';
        // Reserves the rest of the 34-byte header: list offsets from 5, the names offset at 21,
        // the checksum at 29 and its flag at 33.
        data.append(29, '\0');
        uint32_t offsets[4];
        const std::vector<Row> *lists[4] = {&units_, &sources_, &symbols_, &lines_};
        for (int l = 0; l < 4; ++l) {
            offsets[l] = static_cast<uint32_t>(data.size());
            Row last {0, 0, 0};
            for (const Row &r : *lists[l]) {
                encode(data, r.a - last.a);
                encode(data, r.b - last.b);
                if (l == 2)
                    encode(data, r.c - last.c);
                last = r;
            }
            if (endMarkers)
                encode(data, 0x7FFFFFFF);
        }
        const uint32_t namesAt = static_cast<uint32_t>(data.size());
        data += names_;
        // The checksum loop reads four bytes at a time, so the size has to be a multiple of 4.
        while (data.size() % 4)
            data += '\0';
        setDword(data, 5, offsets[0]);
        setDword(data, 9, offsets[1]);
        setDword(data, 13, offsets[2]);
        setDword(data, 17, offsets[3]);
        setDword(data, 21, namesAt);
        data[33] = checksumFlag ? 1 : 0;
        // Summed after the offsets and the flag are set but while the checksum field is still
        // zero, so the stored value does not count itself.
        uint32_t sum = 0;
        for (size_t at = 0; at < data.size(); at += 4)
            sum += static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8 |
                   static_cast<uint8_t>(data[at + 2]) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3])) << 24;
        setDword(data, 29, sum);
        return data;
    }

private:
    struct Row {
        uint32_t a, b, c;
    };
    static void encode(std::string &out, uint32_t value)
    {
        // Seven bits per byte, lowest first, with 0x80 on each byte that has a successor: 300
        // becomes AC 02. The do loop makes 0 take one byte.
        do {
            const uint8_t low = value & 0x7F;
            value >>= 7;
            out += static_cast<char>(value ? low | 0x80 : low);
        } while (value);
    }
    std::vector<Row> units_, sources_, symbols_, lines_;
    std::string names_;
};

class Td32Writer {
public:
    struct Proc {
        uint32_t offset, size, nameIndex;
        uint16_t type = 0x205;
    };
    struct Lines {
        uint32_t nameIndex, start, end;                   // end inclusive
        std::vector<std::pair<uint32_t, uint16_t>> pairs; // offset, line
    };

    // The index returned is 1-based. The single length byte in build() limits a name to 255
    // characters.
    uint32_t addName(const std::string &name)
    {
        names_.push_back(name);
        return static_cast<uint32_t>(names_.size());
    }
    void module(uint32_t nameIndex, uint32_t start, uint32_t size)
    {
        modules_.push_back({nameIndex, start, size});
    }
    void proc(const Proc &p) { procs_.push_back(p); }
    void lines(const Lines &l) { lines_.push_back(l); }
    std::string extraSymbols; // raw records appended to the symbols subsection

    std::string build() const
    {
        std::string data = "FB09";
        putDword(data, 0); // directory offset, set below
        struct Entry {
            uint16_t type;
            uint32_t offset, size;
        };
        std::vector<Entry> entries;
        for (const auto &m : modules_) {
            const uint32_t at = static_cast<uint32_t>(data.size());
            putWord(data, 0);
            putWord(data, 0);
            putWord(data, 1);
            putWord(data, 0x5643);
            putDword(data, m.name);
            putDword(data, 0);
            data.append(12, '\0');
            putWord(data, 1);
            putWord(data, 0);
            putDword(data, m.start);
            putDword(data, m.size);
            entries.push_back({0x120, at, static_cast<uint32_t>(data.size()) - at});
        }
        {
            const uint32_t at = static_cast<uint32_t>(data.size());
            putDword(data, 1);
            for (const auto &p : procs_) {
                // The length does not count its own word: 2 for the type, 28 for the seven dwords
                // and 12 for the rest make 42.
                putWord(data, 42);
                putWord(data, p.type);
                for (uint32_t v : {0u, 0u, 0u, p.size, 0u, 0u, p.offset})
                    putDword(data, v);
                putWord(data, 1);
                putWord(data, 0);
                putDword(data, 0);
                putDword(data, p.nameIndex);
            }
            data += extraSymbols;
            entries.push_back({0x125, at, static_cast<uint32_t>(data.size()) - at});
        }
        for (const auto &l : lines_) {
            const uint32_t at = static_cast<uint32_t>(data.size());
            std::string sub;
            putWord(sub, 1);
            putWord(sub, 1);
            putDword(sub, 0); // file offset, set below
            putDword(sub, l.start);
            putDword(sub, l.end);
            putWord(sub, 1);
            // Offsets inside this subsection count from its own start, which is why it is built in
            // sub: the file entry lands at 18 and the line block at 38.
            const uint32_t file = static_cast<uint32_t>(sub.size());
            setDword(sub, 4, file);
            putWord(sub, 1);
            putWord(sub, 0);
            putDword(sub, l.nameIndex);
            putDword(sub, 0); // line block offset, set below
            putDword(sub, l.start);
            putDword(sub, l.end);
            setDword(sub, file + 8, static_cast<uint32_t>(sub.size()));
            putWord(sub, 1);
            putWord(sub, static_cast<uint16_t>(l.pairs.size()));
            // The offsets come first and the line numbers after them, matched by position.
            for (const auto &p : l.pairs)
                putDword(sub, p.first);
            for (const auto &p : l.pairs)
                putWord(sub, p.second);
            data += sub;
            entries.push_back({0x127, at, static_cast<uint32_t>(sub.size())});
        }
        {
            const uint32_t at = static_cast<uint32_t>(data.size());
            putDword(data, static_cast<uint32_t>(names_.size()));
            for (const auto &n : names_) {
                data += static_cast<char>(n.size());
                data += n;
                data += '\0';
            }
            entries.push_back({0x130, at, static_cast<uint32_t>(data.size()) - at});
        }
        setDword(data, 4, static_cast<uint32_t>(data.size()));
        putWord(data, 16);
        // Changing entrySize alters this field alone; the entries below remain 12 bytes long, so
        // another value makes the header contradict them.
        putWord(data, entrySize);
        putDword(data, static_cast<uint32_t>(entries.size()));
        putDword(data, 0);
        putDword(data, 0);
        for (const auto &e : entries) {
            putWord(data, e.type);
            putWord(data, 1);
            putDword(data, e.offset);
            putDword(data, e.size);
        }
        data += "FB09";
        // The distance from the end of the data back to the first signature: the length so far
        // plus these four bytes.
        putDword(data, static_cast<uint32_t>(data.size() + 4));
        return data;
    }

    uint16_t entrySize = 12;

private:
    struct Module {
        uint32_t name, start, size;
    };
    std::vector<std::string> names_;
    std::vector<Module> modules_;
    std::vector<Proc> procs_;
    std::vector<Lines> lines_;
};

} // namespace crashtrap::testing
