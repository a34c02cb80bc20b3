// Writes embedded line tables for tests, the way the reader expects them.
#pragma once

#include "crashreport/codec/tea_cipher.h"
#include "crashreport/stack/line_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap::test {

// Appends the low bytes of v, lowest first: put(out, 3, 4) gives 03 00 00 00. Higher bytes are
// dropped silently.
inline void put(std::string &out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i));
}

// The version picks both the table layout and the way names are stored; the password matters from
// 500 on.
struct TableWriter {
    std::uint16_t version;
    std::string password;

    // The length byte keeps its top bit for "another part follows", so a part must stay under 128
    // bytes. "TForm1" continued starts with 0x86.
    std::string namePart(const std::string &text, bool continues) const
    {
        std::string stored = text;
        if (version < 500)
            for (char &c : stored)
                c = static_cast<char>(c ^ kLineTableNameKey);
        else {
            // The password is set again for every name, and stays set after the call.
            SetEncryptionPassword(password);
            EncryptBuffer(stored.data(), stored.data(), stored.size());
        }
        return std::string(1, static_cast<char>(stored.size() | (continues ? 0x80 : 0))) + stored;
    }
    std::string name(const std::string &text) const { return namePart(text, false); }

    // form: 0 one byte unnamed, 1 one byte named, 2 two bytes, 3 four bytes, 4 the escape form.
    std::string record(int form, int lineStep, int addressStep, const std::string &named = {}) const
    {
        std::string out;
        // Forms 2 to 4 flag a name in bit 2. Forms 0 and 1 have no such bit, so form 1 must be
        // given a name and form 0 none.
        const int hasName = named.empty() ? 0 : 4;
        // Steps are stored less one, so the smallest step is 1. Form 0 holds up to 4 lines and 32
        // bytes, form 1 up to 8 of each; a larger step would spill into other bits.
        switch (form) {
        case 0:
            put(out, ((lineStep - 1) << 6) | ((addressStep - 1) << 1), 1);
            break;
        case 1:
            put(out, ((lineStep - 1) << 5) | ((addressStep - 1) << 2) | 1, 1);
            break;
        case 2:
            // Up to 32 lines and 128 bytes fit. Steps 3 and 100 with a name give 0x1637.
            put(out, ((lineStep - 1) << 11) | ((addressStep - 1) << 4) | hasName | 3, 2);
            break;
        case 3: {
            // Bit 3 tells this form from the two-byte one. Steps 5 and 20 without a name give
            // 0x0130004B.
            const std::uint32_t d = ((addressStep - 1) << 16) | ((lineStep - 1) & 0xFFFF);
            put(out, (d << 4) | 8 | hasName | 3, 4);
            break;
        }
        default:
            // A fixed pattern in place of the steps marks the escape; the real steps follow as two
            // 16-bit numbers.
            put(out, (0xFFEFFFEu << 4) | 8 | hasName | 3, 4);
            put(out, (lineStep - 1) & 0xFFFF, 2);
            put(out, addressStep - 1, 2);
        }
        return named.empty() ? out : out + name(named);
    }
    std::string unit(const std::string &unitName, int firstLine, std::uint32_t start, std::uint32_t size,
                     const std::string &records) const
    {
        std::string out = name(unitName);
        put(out, firstLine, 4);
        put(out, start, 4);
        put(out, size, 4);
        // The size of the records lets a reader step over a unit it doesn't need.
        put(out, records.size(), 4);
        return out + records;
    }
    std::string table(const std::vector<std::string> &units) const
    {
        std::string out;
        // These versions begin with a block that carries its own length, so the unit count starts
        // at byte 7 instead of 0.
        if (version >= 405 && version <= 499) {
            put(out, 3, 4);
            out += "xyz";
        }
        put(out, units.size(), 4);
        for (const auto &u : units)
            out += u;
        return out;
    }
    // Unit "Other" first (to be skipped), then "Main.pas" at 0x1000..0x10FF from line 10 with
    // TForm1.Create at line 11, line 13, .Destroy at line 16, line 21.
    std::string standard(const std::string &mainUnit = "Main.pas") const
    {
        // The steps add up to the addresses 0x1001, 0x1011, 0x1075 and 0x1089.
        const std::string records = record(1, 1, 1, "TForm1.Create") + record(0, 2, 16) +
                                    record(2, 3, 100, ".Destroy") + record(3, 5, 20);
        return table({unit("Other.pas", 1, 0x2000, 0x10, record(0, 1, 1)),
                      unit(mainUnit, 10, 0x1000, 0x100, records)});
    }
};

} // namespace crashtrap::test
