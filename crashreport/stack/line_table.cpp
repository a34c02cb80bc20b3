/*
 * Finds the unit, procedure and line of an address in a module's packed line table.
 * LookUpLineTable skips units until one covers the address, then replays that unit's records, each
 * a step in line and address from the one before. Since records and names vary in length, each
 * must be decoded in full to reach the next. Reader keeps the position and a failure flag that is
 * checked before results are used, and fill converts the matching record into the stack entry.
 */
#include "crashreport/stack/line_table.h"

#include "crashreport/codec/base64.h"
#include "crashreport/codec/tea_cipher.h"
#include "crashreport/stack/crash_stack.h"

#include <algorithm>
#include <cstring>

namespace crashtrap {
namespace {

// Bounds the chain of continued name parts when damaged data never ends it.
constexpr int kMaxNameParts = 16;

// Keeps pos at or below the data size, which the subtraction in bytes relies on. A read past the
// end sets failed for good, moves to the end and returns zero or an empty string, so callers may
// read several values and test once. It holds a reference: the data must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string &data) : data_(data) {}
    std::size_t pos = 0;
    bool failed = false;

    template <class T> T get()
    {
        T value {};
        if (data_.size() - pos < sizeof(T) || pos > data_.size()) {
            failed = true;
            pos = data_.size();
            return value;
        }
        std::memcpy(&value, data_.data() + pos, sizeof(T));
        pos += sizeof(T);
        return value;
    }
    std::string bytes(std::size_t n)
    {
        if (data_.size() - pos < n) {
            failed = true;
            pos = data_.size();
            return {};
        }
        std::string out = data_.substr(pos, n);
        pos += n;
        return out;
    }
    bool seek(std::size_t to)
    {
        if (to > data_.size())
            return !(failed = true);
        pos = to;
        return true;
    }
    std::size_t size() const { return data_.size(); }

private:
    const std::string &data_;
};

std::string readName(Reader &in, const LineTableModule &module, bool unit)
{
    std::string name;
    for (int part = 0; part < kMaxNameParts && !in.failed; ++part) {
        const std::uint8_t length = in.get<std::uint8_t>();
        // From version 502 the top bit of the length byte means that another part follows: 0x85 is
        // a 5-byte part with more behind it. Earlier versions use the whole byte as the length.
        const bool continues = module.version >= 502 && (length & 0x80);
        std::string stored = in.bytes(continues ? length & 0x7F : length);
        std::string text;
        if (module.version < 500) {
            for (char &c : stored)
                c = static_cast<char>(c ^ kLineTableNameKey);
            text = stored;
        } else if (module.password.empty()) {
            // Without a password the stored bytes are shown as Base64 behind a marker, so the name
            // stays printable and can still be told apart.
            text = (unit ? "?p" : "?") + EncodeBase64(stored);
        } else {
            // The key is process-wide and other readers set it too: set it for every name.
            SetEncryptionPassword(module.password);
            DecryptBuffer(stored.data(), stored.data(), stored.size());
            text = stored;
        }
        name += part ? "." + text : text;
        if (!continues)
            break;
    }
    if (unit && !module.password.empty() && name.find('.') == std::string::npos)
        name += ".pas";
    return name;
}

// address is relative to the module's load base, while procedureAddress is absolute because code
// is read through it.
struct Record {
    std::uint64_t address = 0;
    std::int64_t line = 0;
    std::string className, procedure;
    std::int64_t procedureFirstLine = 0;
    std::uint64_t procedureAddress = 0;
};

// Without a code reader the set-up is assumed present; code that cannot be read counts as having
// none. Recognised starts are push ebp or rbp followed by the move from the stack pointer, and
// push rbx.
bool beginsWithFrameSetUp(const LineTableModule &module, std::uint64_t address)
{
    if (!module.code)
        return true;
    std::uint8_t code[8] = {};
    if (!module.code->Read(address, code, 4))
        return false;
    const std::uint8_t *at = code;
    if (std::memcmp(at, "\xF3\x0F\x1E\xFA", 4) == 0) { // endbr64 before the set-up
        if (!module.code->Read(address + 4, code, 4))
            return false;
    }
    return std::memcmp(at, "\x55\x8B\xEC", 3) == 0 || std::memcmp(at, "\x55\x48\x89\xE5", 4) == 0 ||
           at[0] == 0x53;
}

void fill(const LineTableModule &module, const std::string &unit, const Record &record,
          TCrashStackEntry &entry)
{
    std::int64_t first = record.procedureFirstLine;
    if (record.procedure == "Finalization" ||
        (record.procedure != "Initialization" && !beginsWithFrameSetUp(module, record.procedureAddress)))
        --first;
    entry.kind = 4;
    entry.unitName = unit;
    entry.className = record.className;
    entry.procedureName = record.procedure;
    if (!entry.procedureName.empty() && entry.procedureName[0] == '@')
        entry.procedureName[0] = '_';
    entry.line = static_cast<std::int32_t>(record.line);
    entry.lineOffset = static_cast<std::int32_t>(std::max<std::int64_t>(0, record.line - first));
}

} // namespace

bool LookUpLineTable(const LineTableModule &module, std::uint64_t address, TCrashStackEntry &entry)
{
    if (!module.data || address < module.handle)
        return false;
    Reader in(*module.data);
    // These versions put a length-prefixed block ahead of the unit count; it is stepped over
    // unread.
    if (module.version >= 405 && module.version <= 499) {
        const std::uint32_t skipped = in.get<std::uint32_t>();
        if (in.failed || !in.seek(in.pos + skipped))
            return false;
    }
    const std::uint64_t offset = address - module.handle;
    const std::uint32_t units = in.get<std::uint32_t>();
    for (std::uint32_t u = 0; u < units && !in.failed; ++u) {
        const std::string unit = readName(in, module, true);
        const std::uint32_t firstLine = in.get<std::uint32_t>();
        const std::uint32_t start = in.get<std::uint32_t>();
        const std::uint32_t size = in.get<std::uint32_t>();
        const std::uint32_t next = in.get<std::uint32_t>();
        // The size of the unit's records counts from the end of this header, so the position must
        // be taken after all four fields.
        const std::size_t nextUnit = in.pos + next;
        if (in.failed || nextUnit > in.size())
            return false;
        // The range includes its last byte: start 0x1000 and size 0x200 cover offsets up to
        // 0x11FF. The sum is made in 64 bits so that it cannot wrap.
        if (size == 0 || offset < start || offset > std::uint64_t(start) + size - 1) {
            in.seek(nextUnit);
            continue;
        }
        Record current;
        current.line = firstLine;
        current.address = start;
        bool havePrevious = false;
        Record previous;
        while (in.pos < nextUnit && !in.failed) {
            const std::uint8_t f = in.get<std::uint8_t>();
            std::int64_t lineStep;
            std::uint64_t addressStep;
            bool named;
            if ((f & 1) == 0) {
                // One byte, no name: 0x46 gives 1 + 1 = 2 lines and 3 + 1 = 4 bytes.
                lineStep = (f >> 6) + 1;
                addressStep = ((f >> 1) & 31) + 1;
                named = false;
            } else if ((f & 3) == 1) {
                // One byte followed by a name: 0x2D gives 1 + 1 = 2 lines and 3 + 1 = 4 bytes.
                lineStep = (f >> 5) + 1;
                addressStep = ((f >> 2) & 7) + 1;
                named = true;
            } else if ((f & 8) == 0) {
                // Two bytes, low one first, for steps of up to 32 lines and 128 bytes; bit 2 tells
                // whether a name follows.
                const std::uint16_t w = static_cast<std::uint16_t>(f | in.get<std::uint8_t>() << 8);
                lineStep = (w >> 11) + 1;
                addressStep = ((w >> 4) & 127) + 1;
                named = f & 4;
            } else {
                std::uint32_t v = f;
                for (int i = 1; i < 4; ++i)
                    v |= std::uint32_t(in.get<std::uint8_t>()) << (8 * i);
                const std::uint32_t d = v >> 4;
                // From version 423 on this value is an escape: the two steps follow as 16-bit
                // numbers. Older tables read it as an ordinary step.
                if (d == 0xFFEFFFE && module.version > 422) {
                    lineStep = static_cast<std::int16_t>(in.get<std::uint16_t>() + 1);
                    addressStep = std::uint64_t(in.get<std::uint16_t>()) + 1;
                } else {
                    // The line step is signed, so lines can go back: low bits 0xFFFE become
                    // 0xFFFF, which is -1. The high value 4095 means that the address does not
                    // move.
                    lineStep = static_cast<std::int16_t>((d + 1) & 0xFFFF);
                    const std::uint32_t high = d >> 16;
                    addressStep = high == 4095 ? 0 : high + 1;
                }
                named = f & 4;
            }
            current.line += lineStep;
            current.address += addressStep;
            if (named) {
                const std::string name = readName(in, module, false);
                const std::size_t dot = name.find('.');
                if (dot == std::string::npos) {
                    current.className.clear();
                    current.procedure = name;
                } else {
                    // A name starting with a dot keeps the class of the preceding procedure; a
                    // name without any dot clears it.
                    if (dot > 0)
                        current.className = name.substr(0, dot);
                    current.procedure = name.substr(dot + 1);
                }
                current.procedureFirstLine = current.line;
                current.procedureAddress = module.handle + current.address;
            }
            if (in.failed)
                return false;
            // A record is valid up to the address of the next, so a match shows only after one
            // more record has been decoded, and the answer is the previous one.
            if (havePrevious && offset >= previous.address && offset < current.address) {
                fill(module, unit, previous, entry);
                return true;
            }
            previous = current;
            havePrevious = true;
        }
        // The last record has no successor and reaches to the end of the unit.
        if (!in.failed && havePrevious && offset >= previous.address &&
            offset <= std::uint64_t(start) + size - 1) {
            fill(module, unit, previous, entry);
            return true;
        }
        return false;
    }
    return false;
}

} // namespace crashtrap
