/*
 * Turns the machine code of one x86 instruction into a line of text. Disassemble() resets the
 * state, and expandNext() reads a prefix or opcode byte and picks its template from the tables.
 * expand() walks the template and hands its codes to operand() and command(), which read further
 * bytes and may expand more templates or start the next byte. What they write to out_ is an
 * intermediate text with markers, because size words and RIP-relative targets depend on bytes
 * still to come; finish() resolves the markers once the length is known. The decoding state lives
 * in the object, so one object serves one call at a time.
 */
#include "crashreport/disasm/dis_asm.h"

#include "crashreport/disasm/dis_asm_tables.h"

#include <algorithm>

namespace crashtrap {
namespace {

// The processor accepts no longer instruction. The limit also bounds the recursion through a run
// of prefixes.
constexpr size_t kMaxInstruction = 15;

// Fills the buffer from its end, so the digits come out in order, then pads with zeros: 0x1F with
// 4 digits gives "001F". A value that needs more than minDigits is not cut, and zero still gives
// one digit.
std::string hex(uint64_t value, int minDigits)
{
    static const char digits[] = "0123456789ABCDEF";
    char buffer[17];
    int n = 0;
    do {
        buffer[16 - n++] = digits[value & 15];
        value >>= 4;
    } while (value != 0 && n < 16);
    std::string text(std::max(0, minDigits - n), '0');
    text.append(buffer + 17 - n, n);
    return text;
}

// Moves the value's sign bit up to bit 63 and shifts it back arithmetically: 0xF0 of size 1 is
// shifted by 56 and becomes -16. The size must be at least 1, since a shift by 64 is undefined.
int64_t signExtend(uint64_t value, int size)
{
    if (size >= 8)
        return static_cast<int64_t>(value);
    const int shift = 64 - size * 8;
    return static_cast<int64_t>(value << shift) >> shift;
}

// The sign is written apart from the digits, so -16 with 2 digits gives "-$10". Negating as
// unsigned keeps the smallest 64-bit value from overflowing.
std::string signedText(int64_t value, int digits)
{
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return (value < 0 ? "-$" : "+$") + hex(magnitude, digits);
}

// Operands start in column 8, but a long name still gets one blank: "mov" is followed by five,
// "cmpxchg16b" by one.
std::string padded(const char *mnemonic)
{
    std::string text = mnemonic;
    text.append(text.size() < 8 ? 8 - text.size() : 1, ' ');
    return text;
}

const char *const kGpr64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char *const kGpr32[16] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                                "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char *const kGpr16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char *const kGpr8[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                               "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
// Without a REX prefix the byte registers 4 to 7 are the high halves; with one they are spl to dil
// from the table above.
const char *const kGpr8Legacy[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
// The bracket is left open, because memoryOperand() adds the displacement and closes it.
const char *const kAddress16[8] = {"[bx+si", "[bx+di", "[bp+si", "[bp+di", "[si", "[di", "[bp", "[bx"};
// The register field has three bits, so the two numbers without a segment need an entry too.
const char *const kSegments[8] = {"es", "cs", "ss", "ds", "fs", "gs", "?", "?"};

const char *sizeWords(int size)
{
    switch (size) {
    case 1:
        return "byte ptr ";
    case 2:
        return "word ptr ";
    case 4:
        return "dword ptr ";
    case 8:
        return "qword ptr ";
    case 10:
        return "tbyte ptr ";
    case 16:
        return "xmmword ptr ";
    case 32:
        return "ymmword ptr ";
    default:
        return "";
    }
}

// Register forms of 0F 01 that are whole instructions.
const char *group0F01Register(int modRm)
{
    switch (modRm) {
    case 0xC1:
        return "vmcall";
    case 0xC2:
        return "vmlaunch";
    case 0xC3:
        return "vmresume";
    case 0xC4:
        return "vmxoff";
    case 0xC8:
        return "monitor";
    case 0xC9:
        return "mwait";
    case 0xCA:
        return "clac";
    case 0xCB:
        return "stac";
    case 0xD0:
        return "xgetbv";
    case 0xD1:
        return "xsetbv";
    case 0xD5:
        return "xend";
    case 0xD6:
        return "xtest";
    case 0xEE:
        return "rdpkru";
    case 0xEF:
        return "wrpkru";
    case 0xF8:
        return "swapgs";
    case 0xF9:
        return "rdtscp";
    default:
        // Sends the caller on to the group's table.
        return nullptr;
    }
}

} // namespace

TDisAsm::TDisAsm(DisAsmMode mode) : mode_(mode) {}

// Past the limit it returns 0 and does not advance, so consumed never exceeds limit_. Callers need
// no check of their own: finish() sees truncated_ and drops the decoded text.
int TDisAsm::readByte()
{
    if (static_cast<size_t>(state_.consumed) >= limit_) {
        truncated_ = true;
        return 0;
    }
    return code_[state_.consumed++];
}

// Little-endian: the bytes 78 56 give 0x5678. A size of 0 reads nothing and gives 0.
uint64_t TDisAsm::readValue(int size)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint64_t>(readByte()) << (8 * i);
    return value;
}

// Several operands share this byte, so the first to ask takes it from the code and the rest get
// the stored value. It has to be asked for before any displacement or immediate is read, as those
// lie behind it.
int TDisAsm::modRm()
{
    if (state_.modRm < 0)
        state_.modRm = readByte();
    return state_.modRm;
}

// REX.W wins over the 66 prefix, and a 66 that served to select the opcode no longer counts as a
// size.
int TDisAsm::operandSize() const
{
    if (rex_ & 8)
        return 8;
    return has66_ && !consumed66_ ? 2 : 4;
}

int TDisAsm::sizeOf(char letter) const
{
    const bool is64 = mode_ == DisAsmMode::Bits64;
    switch (letter) {
    case 'b':
        return 1;
    case 'w':
        return 2;
    case 'd':
        return 4;
    case 'q':
        return 8;
    case 't':
        return 10;
    case 's':
        return 6;
    case 'x':
        return 16;
    case 'v':
    case 'V':
        return operandSize();
    case 'c':
        return operandSize() == 2 ? 1 : 2;
    case 'a':
        return operandSize() == 2 ? 4 : 8;
    case 'p':
        return is64 ? operandSize() + 2 : state_.addressSize + 2;
    // A 66 prefix has no say here, unlike for 'v'.
    case 'y':
        return (rex_ & 8) ? 8 : 4;
    // Stack operands: 64-bit code has no 4-byte form, so the size is 8, or 2 behind a 66 prefix,
    // whatever REX.W says.
    case 'k':
        return is64 ? (has66_ ? 2 : 8) : operandSize();
    // No size, which also keeps a memory operand from getting a size word.
    default:
        return 0;
    }
}

// The caller has already merged the REX bit in as bit 3; the masks keep the index inside the
// table. For bytes the mere presence of REX matters, even 40 with no bit set: number 4 is "ah"
// without it and "spl" with it.
std::string TDisAsm::registerName(int number, int size) const
{
    const bool is64 = mode_ == DisAsmMode::Bits64;
    switch (size) {
    case 1:
        return is64 && rex_ ? kGpr8[number & 15] : kGpr8Legacy[number & 7];
    case 2:
        return kGpr16[number & 15];
    case 8:
        return kGpr64[number & 15];
    default:
        return is64 ? kGpr32[number & 15] : kGpr32[number & 7];
    }
}

// Writes '^', a count and the text, so that a '%' or '^' in a text changed by a callback is not
// taken for a marker by finish(). The count is a single byte, so 300 characters go out as pieces
// of 255 and 45.
void TDisAsm::appendProtected(const std::string &text)
{
    for (size_t at = 0; at < text.size(); at += 255) {
        const size_t n = std::min<size_t>(255, text.size() - at);
        out_ += '^';
        out_ += static_cast<char>(n);
        out_.append(text, at, n);
    }
}

// Only reserves the place of the size word. A register operand that follows can still make it
// needless, so finish() decides.
void TDisAsm::appendSizeMarker(int size)
{
    out_ += "%s";
    out_ += static_cast<char>(size);
}

// The callback gets the address where the value is stored, the value, and the default text, which
// it may replace.
std::string TDisAsm::addressText(uint64_t valueAddress, uint64_t value)
{
    std::string text = "$" + hex(value, 4);
    if (OnAddressName)
        OnAddressName(valueAddress, value, text);
    return text;
}

// Decodes a ModRM memory form with its SIB byte and displacement. The bytes must be read in just
// that order. Base and index start at -1 for "none", and the callback finds them in state_ with
// the displacement.
void TDisAsm::memoryOperand(char kind, int size)
{
    (void)kind;
    const int m = modRm();
    const int mod = m >> 6;
    const int rm = m & 7;
    state_.baseRegister = state_.indexRegister = -1;
    state_.displacement = 0;
    std::string body = state_.segment.empty() ? std::string() : state_.segment + ":";
    auto valueAddress = [&] { return state_.address + state_.consumed; };
    if (state_.addressSize == 2) {
        // This combination is a plain 16-bit address; [bp] alone has to be coded with a zero
        // displacement.
        if (mod == 0 && rm == 6) {
            state_.displacement = static_cast<int64_t>(readValue(2));
            body += "[$" + hex(static_cast<uint64_t>(state_.displacement), 4);
        } else {
            body += kAddress16[rm];
            if (mod == 1) {
                state_.displacement = signExtend(readValue(1), 1);
                body += signedText(state_.displacement, 2);
            } else if (mod == 2) {
                state_.displacement = static_cast<int64_t>(readValue(2));
                body += "+$" + hex(static_cast<uint64_t>(state_.displacement), 4);
            }
        }
    } else {
        const bool is64 = mode_ == DisAsmMode::Bits64;
        auto reg = [&](int n) { return state_.addressSize == 8 ? kGpr64[n] : kGpr32[is64 ? n : n & 7]; };
        // Tested on the three bits without REX.B, because r12 as a base needs a SIB byte just as
        // rsp does.
        if (rm == 4) {
            state_.sib = readByte();
            const int base = (state_.sib & 7) | ((rex_ & 1) << 3);
            // SIB 8B with no REX bits splits into scale 2, index 1 and base 3, which gives
            // "[rbx+rcx*4" with 64-bit addresses.
            const int index = ((state_.sib >> 3) & 7) | ((rex_ & 2) << 2);
            // No base register, only a 32-bit displacement. REX.B does not change this, so the raw
            // bits are compared and not base.
            if ((state_.sib & 7) == 5 && mod == 0) {
                const uint64_t at = valueAddress();
                state_.displacement = signExtend(readValue(4), 4);
                // 64-bit code sign-extends the displacement; in 32-bit code an address must stay
                // below 4 GB.
                const uint64_t value = is64 ? static_cast<uint64_t>(state_.displacement)
                                            : static_cast<uint32_t>(state_.displacement);
                body += "[" + addressText(at, value);
            } else {
                state_.baseRegister = base;
                body += "[";
                body += reg(base);
            }
            // Index 4 means none, but with REX.X it has become 12, the usable r12.
            if (index != 4) {
                state_.indexRegister = index;
                body += "+";
                body += reg(index);
                static const char *const scales[4] = {"", "*2", "*4", "*8"};
                body += scales[state_.sib >> 6];
            }
        } else if (rm == 5 && mod == 0) {
            const uint64_t at = valueAddress();
            state_.displacement = signExtend(readValue(4), 4);
            if (is64) {
                // The target depends on the instruction's length, known only at the end.
                state_.ripRelative = true;
                appendSizeMarker(size);
                appendProtected(body);
                out_ += "%r";
                // The marker carries the number of a slot of three entries: where the displacement
                // is stored, its value, and the operand size. finish() reads them in this order.
                out_ += static_cast<char>(ripTargets_.size() / 3);
                ripTargets_.push_back(at);
                ripTargets_.push_back(static_cast<uint64_t>(state_.displacement));
                ripTargets_.push_back(static_cast<uint64_t>(size));
                // The same rule as at the end of this function, needed here because of the early
                // return.
                state_.sizePrefix = size == 0 ? false : (size != 4 || state_.sizePrefix);
                return;
            }
            body += "[" + addressText(at, static_cast<uint32_t>(state_.displacement));
        } else {
            state_.baseRegister = rm | ((rex_ & 1) << 3);
            body += "[";
            body += reg(state_.baseRegister);
        }
        if (mod == 1) {
            state_.displacement = signExtend(readValue(1), 1);
            body += signedText(state_.displacement, 2);
        } else if (mod == 2) {
            const uint64_t at = valueAddress();
            state_.displacement = signExtend(readValue(4), 4);
            // A negative offset in 64-bit code reads as a subtraction. Other values may be the
            // address of something, so they go through the naming callback; in 32-bit code that
            // includes FFFFFFF0, shown as "+$FFFFFFF0".
            if (is64 && state_.displacement < 0)
                body += signedText(state_.displacement, 8);
            else
                body += "+" + addressText(at, static_cast<uint32_t>(state_.displacement));
        }
    }
    body += "]";
    // Called before the text is stored, so that a changed body is what gets printed.
    if (OnMemoryOperand)
        OnMemoryOperand(state_, size, body);
    appendSizeMarker(size);
    appendProtected(body);
    // A size word is wanted for sizes other than 4, while 4 leaves the flag as it was. With "#Eb ,
    // #Gb " the register clears the flag again and no word appears; with "#Eb , #Ib " it stays and
    // gives "byte ptr".
    if (size == 0)
        state_.sizePrefix = false;
    else if (size != 4)
        state_.sizePrefix = true;
}

// Takes the three characters behind a '#': the kind says where the operand is encoded, the letter
// gives its size through sizeOf(), and the flag matters to kinds J and A alone. A register operand
// clears sizePrefix, because its name already tells the size.
void TDisAsm::operand(char kind, char sizeLetter, char flag)
{
    const int size = sizeOf(sizeLetter);
    state_.operandSize = operandSize();
    switch (kind) {
    case 'E':
    case 'M':
    case 'R':
        // Mod 3 names a register, any other value a memory operand.
        if ((modRm() >> 6) == 3) {
            out_ += registerName((modRm() & 7) | ((rex_ & 1) << 3), size);
            state_.sizePrefix = false;
        } else {
            memoryOperand(kind, size);
        }
        break;
    case 'Q':
    case 'N':
        if ((modRm() >> 6) == 3) {
            // There are only eight MMX registers, so REX.B is ignored.
            out_ += "MM" + std::to_string(modRm() & 7);
            state_.sizePrefix = false;
        } else {
            memoryOperand(kind, size);
        }
        break;
    case 'W':
    case 'U':
        if ((modRm() >> 6) == 3) {
            out_ += "xmm" + std::to_string((modRm() & 7) | ((rex_ & 1) << 3));
            state_.sizePrefix = false;
        } else {
            memoryOperand(kind, size);
        }
        break;
    case 'G':
        out_ += registerName(regField() | ((rex_ & 4) << 1), size);
        state_.sizePrefix = false;
        break;
    case 'Z':
        // The number sits in the opcode's low three bits: 41 50 gives 0 plus 8, so r8.
        out_ += registerName((opcode_ & 7) | ((rex_ & 1) << 3), size);
        state_.sizePrefix = false;
        break;
    case 'P':
        out_ += "MM" + std::to_string(regField());
        state_.sizePrefix = false;
        break;
    case 'V':
        out_ += "xmm" + std::to_string(regField() | ((rex_ & 4) << 1));
        state_.sizePrefix = false;
        break;
    case 'C':
    case 'D':
    case 'T':
        out_ += kind + std::to_string(regField() | ((rex_ & 4) << 1));
        state_.sizePrefix = false;
        break;
    case 'S':
        out_ += kSegments[regField()];
        break;
    case 'H':
    case 'I': {
        // A 'v' immediate has at most 4 bytes even when the operand has 8. Reading 8 would swallow
        // the next instruction.
        const int n = sizeLetter == 'v' ? std::min(size, 4) : size;
        const uint64_t at = state_.address + state_.consumed;
        const uint64_t value = readValue(n);
        std::string text = kind == 'H' ? signedText(signExtend(value, n), 2 * n) : "$" + hex(value, 2 * n);
        if (OnImmediate)
            OnImmediate(at, n, text, kind == 'H' ? 1 : 0);
        appendProtected(text);
        break;
    }
    case 'J': {
        // A 66 prefix shortens the displacement in 32-bit code only.
        const int n = sizeLetter == 'b' ? 1 : (mode_ == DisAsmMode::Bits64 || operandSize() != 2 ? 4 : 2);
        const uint64_t at = state_.address + state_.consumed;
        const int64_t displacement = signExtend(readValue(n), n);
        // Relative to the next instruction, which works because the displacement comes last and
        // consumed is then the full length. EB FE at $1000 gives $1000 + 2 - 2, a jump to itself.
        uint64_t target = state_.address + state_.consumed + static_cast<uint64_t>(displacement);
        if (mode_ == DisAsmMode::Bits32)
            target &= 0xFFFFFFFFu;
        std::string text = signedText(displacement, 2 * n);
        if (flag == 'c' && OnCallTarget)
            OnCallTarget(at, target, text);
        else if (flag != 'c' && OnJumpTarget)
            OnJumpTarget(at, target, text);
        appendProtected(text);
        break;
    }
    case 'O': {
        // The address follows the opcode directly, without ModRM, and is as wide as the address
        // size: 8 bytes in 64-bit code.
        const int n = state_.addressSize;
        const uint64_t value = readValue(n);
        std::string body = state_.segment.empty() ? std::string() : state_.segment + ":";
        body += "[$" + hex(value, 2 * n) + "]";
        if (OnMemoryOperand)
            OnMemoryOperand(state_, size, body);
        appendSizeMarker(size);
        appendProtected(body);
        if (size != 4)
            state_.sizePrefix = true;
        break;
    }
    case 'A': {
        if (flag != 'p') {
            out_ += "???";
            break;
        }
        std::string text = state_.segment.empty() ? std::string() : state_.segment + ":";
        const uint64_t at = state_.address + state_.consumed;
        if (state_.addressSize == 2)
            text += "$" + hex(readValue(2), 2);
        else
            text += addressText(at, readValue(4));
        appendProtected(text);
        break;
    }
    default:
        out_ += "???";
        break;
    }
    // Covers operands such as a segment register, whose case above leaves the flag alone.
    if (sizeLetter == ' ')
        state_.sizePrefix = false;
}

// Runs the two characters behind an '@'. Some commands only add text or set a flag; others choose
// a further template by the next byte, the register field or a prefix, and the prefix commands go
// on to the next byte through expandNext().
void TDisAsm::command(char cmd, char arg)
{
    const DisAsmTables &t = GetDisAsmTables();
    const bool is64 = mode_ == DisAsmMode::Bits64;
    switch (cmd) {
    case 'c':
        if (arg == '2') {
            opcode_ = readByte();
            // The 64-bit table holds only what differs; an empty entry falls back to the common
            // one.
            expand(is64 && !t.twoByte64[opcode_].empty() ? t.twoByte64[opcode_] : t.twoByte[opcode_]);
        } else if (arg >= 'a' && arg <= 'h') {
            const int escape = arg - 'a';
            const int m = modRm();
            // Each escape has 72 rows: 8 memory forms by register field, then 64 register forms.
            // Argument 'b' with ModRM C1 gives 72 + 8 + 1 = 81.
            expand(t.x87[escape * 72 + (m >= 0xC0 ? 8 + (m - 0xC0) : (m >> 3) & 7)]);
        }
        break;
    case 'g': {
        const int group = arg - 'a';
        if (group < 0 || group >= static_cast<int>(t.groups.size())) {
            // Markers are three characters long, so the blank is part of this one and finish()
            // skips it.
            out_ += "%c ";
            break;
        }
        const int m = modRm();
        if (m >= 0xC0 && group == 6) {
            if (const char *name = group0F01Register(m)) {
                out_ += name;
                break;
            }
            // Fields 4 and 6, smsw and lmsw, do have register forms, so they go on to the table.
            if (regField() != 4 && regField() != 6) {
                out_ += "%c ";
                break;
            }
        }
        if (m >= 0xC0 && group == 10 && repeat_ == 'z' && regField() == 5) {
            // F3 is part of the opcode here; left set, it would be printed as "rep".
            repeat_ = 0;
            expand(rex_ & 8 ? "incsspq #Ev " : "incsspd #Ev ");
            break;
        }
        if (m >= 0xC0 && group == 10) {
            static const char *const fences[8] = {"%c ", "%c ",    "%c ",    "%c ",
                                                  "%c ", "lfence", "mfence", "sfence"};
            out_ += fences[regField()];
            break;
        }
        expand(t.groups[group][regField()]);
        break;
    }
    case 'h':
        if (arg >= '1' && arg <= '4')
            expand(t.groupSuffixes[arg - '1'][regField()]);
        break;
    case 'p': {
        // The letters stand in the order of kSegments, so 'f' at position 4 finds "fs".
        static const std::string letters = "ecsdfg";
        const size_t at = letters.find(arg);
        state_.segment = at == std::string::npos ? std::string() : std::string(kSegments[at]);
        // REX counts only directly before the opcode, so any prefix behind it cancels it. The
        // other prefix commands do the same.
        rex_ = 0;
        expandNext();
        break;
    }
    case 's':
        if (arg == 'o')
            has66_ = true;
        else if (arg == 'a')
            state_.addressSize = is64 ? 4 : 2;
        rex_ = 0;
        expandNext();
        break;
    case 'r':
        if (arg == 'x') {
            // The whole byte is kept, so it is nonzero even with no bit set; W is 8, R is 4, X is
            // 2 and B is 1.
            rex_ = opcode_;
        } else {
            if (arg == 'l')
                lock_ = true;
            else
                repeat_ = arg;
            rex_ = 0;
        }
        expandNext();
        break;
    // Writes the start of a register name by size: "@eax" is this command with 'a' and a plain
    // "x", giving "rax", "eax" or "ax".
    case 'e': {
        const int size = operandSize();
        if (size == 8)
            out_ += 'r';
        else if (size == 4)
            out_ += 'e';
        out_ += arg;
        break;
    }
    case 'o': {
        const int size = operandSize();
        const int column = size == 2 ? 0 : size == 4 ? 1 : 2;
        static const char *const suffixes[3][3] = {{"b", "w", "d"}, {"w", "d", "q"}, {"d", "q", "o"}};
        const int row = arg == '2' ? 0 : arg == '4' ? 1 : 2;
        out_ += suffixes[row][column];
        break;
    }
    case 'm':
        // Asks for the size word even for a 4-byte memory operand, which would not turn it on by
        // itself.
        state_.sizePrefix = true;
        break;
    // These mnemonics change as a whole with a size or REX.W, so the padding is done here and not
    // in the template.
    case 'z': {
        const int size = operandSize();
        const int column = size == 2 ? 0 : size == 4 ? 1 : 2;
        const bool w = rex_ & 8;
        static const char *const bySize[2][3] = {{"cbw", "cwde", "cdqe"}, {"cwd", "cdq", "cqo"}};
        static const char *const iret[3] = {"iretw", "iret", "iretq"};
        switch (arg) {
        case '0':
        case '1':
            out_ += padded(bySize[arg - '0'][column]);
            break;
        case '2':
            out_ += padded(w ? "movq" : "movd");
            break;
        case '3':
            out_ += padded(w ? "movabs" : "mov");
            break;
        case '4':
            out_ += padded(iret[column]);
            break;
        case '5':
            out_ += padded(state_.addressSize == 8 ? "jrcxz" : state_.addressSize == 4 ? "jecxz" : "jcxz");
            break;
        case '6':
            out_ += padded(w ? "pextrq" : "pextrd");
            break;
        case '7':
            out_ += padded(w ? "cmpxchg16b" : "cmpxchg8b");
            break;
        case '8':
            out_ += padded(w ? "pinsrq" : "pinsrd");
            break;
        default:
            out_ += "%c ";
            break;
        }
        break;
    }
    case 'k':
        special(arg);
        break;
    // A prefix selects the SSE form, F3 and F2 before 66. The chosen one is marked as used before
    // the expansion, so it is neither printed as "rep" nor taken for an operand size. With no form
    // at all the operand is still expanded, to get the length right.
    case 'x': {
        const SseRow &row = t.sse[opcode_];
        if (repeat_ == 'z' && !row.f3.empty()) {
            repeat_ = 0;
            expand(row.f3);
        } else if (repeat_ == 'n' && !row.f2.empty()) {
            repeat_ = 0;
            expand(row.f2);
        } else if (has66_ && !row.p66.empty()) {
            consumed66_ = true;
            expand(row.p66);
        } else if (!row.none.empty()) {
            expand(row.none);
        } else {
            expand("%c #Wx ");
        }
        break;
    }
    case 'y':
        // The register form is a different instruction from the memory form of the same opcode.
        if ((modRm() >> 6) == 3)
            expand(arg == '0' ? "movhlps #Vx , #Ux " : "movlhps #Vx , #Ux ");
        else
            expand(arg == '0' ? "movlps  #Vx , #Mq " : "movhps  #Vx , #Mq ");
        break;
    default:
        break;
    }
}

void TDisAsm::special(char which)
{
    const DisAsmTables &t = GetDisAsmTables();
    switch (which) {
    case '0': // 90: nop, pause, or an exchange with r8 or ax
        if (repeat_ == 'z') {
            repeat_ = 0;
            out_ += "pause";
        } else if (rex_ & 1) {
            // Kind Z adds REX.B to the opcode's low bits, 0, so 41 90 becomes "xchg    r8d, eax".
            expand("xchg    #Zv , @eax");
        } else if (has66_) {
            out_ += "xchg    ax, ax";
        } else {
            out_ += "nop";
        }
        break;
    case '1': // 0F 1E: hint nop, or the branch-target markers
        // Only peeks, because for other values this byte is the ModRM that the later branches
        // read.
        if (repeat_ == 'z' && static_cast<size_t>(state_.consumed) < limit_ &&
            (code_[state_.consumed] == 0xFA || code_[state_.consumed] == 0xFB)) {
            repeat_ = 0;
            out_ += readByte() == 0xFA ? "endbr64" : "endbr32";
        } else if (repeat_ == 'z' && modRm() >= 0xC0 && regField() == 1) {
            repeat_ = 0;
            expand(rex_ & 8 ? "rdsspq  #Ev " : "rdsspd  #Ev ");
        } else {
            expand("nop     #Ev ");
        }
        break;
    case '2':
        vexOrEvex(1, 1, true);
        break;
    case '3':
        vexOrEvex(2, 0, true);
        break;
    case '4':
        vexOrEvex(3, 0, false);
        break;
    case '5': { // 0F 38
        opcode_ = readByte();
        if (opcode_ == 0xF0 || opcode_ == 0xF1) {
            // F2 makes these two opcodes crc32; otherwise they are movbe, where a 66 prefix keeps
            // its meaning as a size.
            if (repeat_ == 'n') {
                repeat_ = 0;
                expand(opcode_ == 0xF0 ? "crc32   #Gy , #Eb " : "crc32   #Gy , #Ev ");
            } else {
                expand(opcode_ == 0xF0 ? "movbe   #Gv , #Mv " : "movbe   #Mv , #Gv ");
            }
        } else if (has66_) {
            consumed66_ = true;
            expand(t.map0F38[opcode_]);
        } else if (opcode_ >= 0xC8 && opcode_ <= 0xCD) {
            static const char *const sha[6] = {"sha1nexte   #Vx , #Wx ", "sha1msg1    #Vx , #Wx ",
                                               "sha1msg2    #Vx , #Wx ", "sha256rnds2 #Vx , #Wx , xmm0",
                                               "sha256msg1  #Vx , #Wx ", "sha256msg2  #Vx , #Wx "};
            expand(sha[opcode_ - 0xC8]);
        } else if (opcode_ <= 0x0B || (opcode_ >= 0x1C && opcode_ <= 0x1E)) {
            // The MMX forms share the rows of the SSE ones, so a copy gets other operands. Each
            // row in these ranges must contain that exact 10-character text, or replace() throws.
            std::string row = t.map0F38[opcode_];
            row.replace(row.find("#Vx , #Wx "), 10, "#Pq , #Qq ");
            expand(row);
        } else {
            expand("%c #Wx ");
        }
        break;
    }
    case '6': // 0F 3A
        opcode_ = readByte();
        if (has66_) {
            consumed66_ = true;
            expand(t.map0F3A[opcode_]);
        } else if (opcode_ == 0x0F) {
            expand("palignr #Pq , #Qq , #Ib ");
        } else if (opcode_ == 0xCC) {
            expand("sha1rnds4 #Vx , #Wx , #Ib ");
        } else {
            // Opcodes of this map end in an immediate byte, so an unknown one reads it as well.
            expand("%c #Wx , #Ib ");
        }
        break;
    default:
        out_ += "%c ";
        break;
    }
}

// VEX (C5, C4) and EVEX (62): only their length is decoded; the text is the bytes.
void TDisAsm::vexOrEvex(int prefixBytes, int map, bool isVex)
{
    const int p0 = readByte();
    for (int i = 1; i < prefixBytes; ++i)
        readByte();
    // The short VEX form has no map field and passes 1; the others carry it in the low bits of
    // their first byte, five for VEX and three for EVEX.
    if (map == 0)
        map = isVex ? (p0 & 0x1F) : (p0 & 7);
    opcode_ = readByte();
    // The one opcode handled here without a ModRM byte, so it must leave before the operand is
    // read. C5 F8 77 is vzeroupper, C5 FC 77 vzeroall.
    if (isVex && map == 1 && opcode_ == 0x77) {
        out_ += prefixBytes == 1 && (p0 & 4) ? "vzeroall" : "vzeroupper";
        return;
    }
    // The operand is decoded just to consume its bytes, and its text is cut off again.
    const size_t mark = out_.size();
    operand('W', 'x', ' ');
    out_.resize(mark);
    const bool immediate =
        map == 3 || (map == 1 && (opcode_ == 0x70 || opcode_ == 0x71 || opcode_ == 0x72 || opcode_ == 0x73 ||
                                  opcode_ == 0xC2 || opcode_ == 0xC4 || opcode_ == 0xC5 || opcode_ == 0xC6));
    if (immediate)
        readByte();
    // The marker that pointed to a slot went with the text.
    ripTargets_.clear();
    out_ += "%c ";
}

// '#' takes three characters and '@' two; with fewer left they are plain text. The blank behind an
// operand is its flag and is not printed, so it must be there even at the end: "#Vx , #Wx " with
// ModRM C1 gives "xmm0, xmm1".
void TDisAsm::expand(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '#' && i + 3 < text.size()) {
            operand(text[i + 1], text[i + 2], text[i + 3]);
            i += 4;
        } else if (c == '@' && i + 2 < text.size()) {
            command(text[i + 1], text[i + 2]);
            i += 3;
        } else {
            out_ += c;
            ++i;
        }
    }
}

// Runs once for each prefix and once for the opcode. Special byte sequences are recognised by
// peeking before the tables are asked, so a sequence that does not match has consumed nothing
// more.
void TDisAsm::expandNext()
{
    const DisAsmTables &t = GetDisAsmTables();
    opcode_ = readByte();
    // The 0 from a failed read must not be looked up as an opcode.
    if (truncated_)
        return;
    const bool is64 = mode_ == DisAsmMode::Bits64;
    const size_t next = static_cast<size_t>(state_.consumed);
    // LES, LDS and BOUND take memory only: in 32-bit code a register form behind them makes the byte a
    // VEX or EVEX prefix.
    if (!is64 && (opcode_ == 0xC4 || opcode_ == 0xC5 || opcode_ == 0x62) && next < limit_ &&
        code_[next] >= 0xC0) {
        expand(opcode_ == 0xC4 ? "@k3" : opcode_ == 0xC5 ? "@k2" : "@k4");
        return;
    }
    // C6 F8 and C7 F8 are XABORT and XBEGIN, not MOV forms.
    if ((opcode_ == 0xC6 || opcode_ == 0xC7) && next < limit_ && code_[next] == 0xF8) {
        // Takes the F8, so the operand starts at the byte behind it.
        readByte();
        expand(opcode_ == 0xC6 ? "xabort  #Ib " : "xbegin  #Jvj");
        return;
    }
    // FWAIT before an x87 instruction is part of it (FSTSW is 9B DD /7), as objdump shows it too.
    if (opcode_ == 0x9B) {
        // A whole run of 9B bytes is skipped, but only if an x87 opcode follows within the limit;
        // otherwise the first one stands alone as an instruction.
        size_t at = next;
        while (at < limit_ && code_[at] == 0x9B)
            ++at;
        if (at < limit_ && code_[at] >= 0xD8 && code_[at] <= 0xDF) {
            state_.consumed = static_cast<int>(at);
            waitForm_ = true;
            expandNext();
            return;
        }
    }
    expand(is64 && !t.oneByte64[opcode_].empty() ? t.oneByte64[opcode_] : t.oneByte[opcode_]);
}

namespace {

// "fnstsw  ax" behind FWAIT becomes "fstsw   ax"; other x87 texts ("fnop" too) stay.
std::string waitFormText(const std::string &text)
{
    static const char *const noWait[] = {"fnstsw", "fnstcw", "fnstenv", "fnsave", "fninit",
                                         "fnclex", "fndisi", "fneni",   "fnsetpm"};
    const size_t end = text.find(' ');
    const std::string name = text.substr(0, end);
    if (std::none_of(std::begin(noWait), std::end(noWait), [&](const char *n) { return name == n; }))
        return text;
    // Drops "fn" and puts the "f" back; the new name is one letter shorter, so the blanks are
    // counted afresh to keep the operands in column 8.
    const std::string mnemonic = "f" + name.substr(2);
    if (end == std::string::npos)
        return mnemonic;
    const size_t operands = text.find_first_not_of(' ', end);
    std::string out = mnemonic;
    out.append(mnemonic.size() < 8 ? 8 - mnemonic.size() : 1, ' ');
    return out + text.substr(operands == std::string::npos ? text.size() : operands);
}

} // namespace

// Writes the final text from out_. It needs at least one consumed byte, which Disassemble()
// ensures. The bytes as a DB line are the whole result for cut-off code, and stand in front of a
// comment sign where a "%c" marker reports an unknown instruction.
std::string TDisAsm::finish()
{
    std::string bytes = "DB      $" + hex(code_[0], 2);
    for (int i = 1; i < state_.consumed; ++i)
        bytes += ", $" + hex(code_[i], 2);
    if (truncated_)
        return bytes;
    std::string text;
    bool undecodable = false;
    for (size_t i = 0; i < out_.size();) {
        const char c = out_[i];
        // Copied by its count without looking inside.
        if (c == '^' && i + 1 < out_.size()) {
            const size_t n = static_cast<unsigned char>(out_[i + 1]);
            text.append(out_, i + 2, n);
            i += 2 + n;
        } else if (c == '%' && i + 2 < out_.size()) {
            const char cmd = out_[i + 1];
            const char arg = out_[i + 2];
            if (cmd == 'c') {
                text += bytes + "  //";
                // Prefixes are among the bytes already listed, so none is put in front below.
                undecodable = true;
            } else if (cmd == 's' && state_.sizePrefix) {
                text += sizeWords(arg);
            } else if (cmd == 'r') {
                const size_t slot = static_cast<unsigned char>(arg) * 3;
                // consumed is now the full length: at $1000, with 7 bytes and a displacement of
                // $10, the target is $1017. A negative displacement works through unsigned
                // wrap-around.
                const uint64_t target = state_.address + state_.consumed + ripTargets_[slot + 1];
                std::string body = "[" + addressText(ripTargets_[slot], target) + "]";
                if (OnMemoryOperand)
                    OnMemoryOperand(state_, static_cast<int>(ripTargets_[slot + 2]), body);
                text += body;
            }
            // A size marker that is not wanted is skipped here without a trace.
            i += 3;
        } else {
            text += c;
            ++i;
        }
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!undecodable) {
        // What is still set was not claimed as part of an opcode. "lock" goes in last and so
        // stands first.
        if (repeat_ == 'z')
            text.insert(0, "rep ");
        else if (repeat_ == 'n')
            text.insert(0, "repne ");
        if (lock_)
            text.insert(0, "lock ");
    }
    return text;
}

// Everything is reset first, because the object is reused and a prefix from the last call would
// otherwise leak into this one. No code gives an empty text and length 0. Cut-off code gives its
// bytes, with a length that stays within what was available.
std::string TDisAsm::Disassemble(uint64_t address, const uint8_t *code, size_t available, int &length)
{
    state_ = TDisAsmState {};
    state_.address = address;
    state_.addressSize = mode_ == DisAsmMode::Bits64 ? 8 : 4;
    code_ = code;
    limit_ = std::min(available, kMaxInstruction);
    truncated_ = false;
    opcode_ = rex_ = 0;
    has66_ = consumed66_ = lock_ = invalid_ = waitForm_ = false;
    repeat_ = 0;
    out_.clear();
    ripTargets_.clear();
    if (limit_ == 0 || code == nullptr) {
        length = 0;
        return {};
    }
    expandNext();
    // At least 1, so that a caller stepping through code moves on.
    length = std::max(1, state_.consumed);
    return waitForm_ ? waitFormText(finish()) : finish();
}

// Does a full decode, so any callbacks that are set run here too.
int TDisAsm::InstructionLength(uint64_t address, const uint8_t *code, size_t available)
{
    int length = 0;
    Disassemble(address, code, available, length);
    return length;
}

} // namespace crashtrap
