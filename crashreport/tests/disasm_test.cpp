// TDisAsm: texts and lengths for chosen byte sequences in both modes, the name callbacks, and bytes
// that run out.
#include "crashreport/disasm/dis_asm.h"

#include <gtest/gtest.h>

#include <vector>

namespace crashtrap {
namespace {

struct Case {
    DisAsmMode mode;
    std::vector<uint8_t> bytes;
    const char *text;
    // The number of bytes the instruction takes, which can be less than the number given.
    int length;
};

constexpr auto k32 = DisAsmMode::Bits32;
constexpr auto k64 = DisAsmMode::Bits64;

// Several rows mark borders between readings. In 32-bit mode C5 F8 77 is a VEX instruction but C5
// 00 is lds, because the top two bits of the second byte are 11 only in the first. A leading 9B
// joins a following x87 instruction, so 9B DF E0 is one fstsw of 3 bytes, while 9B 90 gives fwait
// with length 1 and leaves the 90 for the next call.
TEST(DisAsm, DecodesTextAndLength)
{
    // Operands start in column 8, or one space after a longer mnemonic such as aeskeygenassist.
    // Numbers are hexadecimal with a $ and as many digits as their size has; a sign-extended byte
    // shows its sign, so 83 C0 FF ends in -$01. The row with F2 0F 10 05 depends on the address
    // passed below: 0x1000 plus 8 bytes plus displacement 0 gives $1008.
    const Case cases[] = {
        {k32, {0xF1}, "DB      $F1  //", 1},
        {k32, {0x8B, 0x00}, "mov     eax, [eax]", 2},
        {k32, {0xFF, 0x30}, "push    dword ptr [eax]", 2},
        {k32, {0x05, 0x78, 0x56, 0x34, 0x12}, "add     eax, +$12345678", 5},
        {k32, {0x66, 0x05, 0x34, 0x12}, "add     ax, +$1234", 4},
        {k32, {0x83, 0xC0, 0xFF}, "add     eax, -$01", 3},
        {k32, {0x88, 0x00}, "mov     [eax], al", 2},
        {k32, {0xC6, 0x00, 0x05}, "mov     byte ptr [eax], $05", 3},
        {k32, {0x8B, 0x44, 0x8B, 0x08}, "mov     eax, [ebx+ecx*4+$08]", 4},
        {k32, {0x8B, 0x05, 0x00, 0x10, 0x40, 0x00}, "mov     eax, [$401000]", 6},
        {k32, {0x67, 0x8B, 0x00}, "mov     eax, [bx+si]", 3},
        {k32, {0x64, 0x8B, 0x00}, "mov     eax, fs:[eax]", 3},
        {k32, {0x0F, 0xB6, 0x01}, "movzx   eax, byte ptr [ecx]", 3},
        {k32, {0xF6, 0xC1, 0x01}, "test    cl, $01", 3},
        {k32, {0xD9, 0x00}, "fld     [eax]", 2},
        {k32, {0xDD, 0x00}, "fld     qword ptr [eax]", 2},
        {k32, {0xD8, 0xC0}, "fadd    st(0)", 2},
        {k32, {0xD8, 0xFF}, "fdivr   st(0), st(7)", 2},
        {k32, {0xC4, 0x00}, "DB      $C4, $00  //les     eax, [eax]", 2},
        {k32, {0xF3, 0xA5}, "rep movsd", 2},
        {k32, {0x0F, 0xC8}, "bswap   eax", 2},
        {k64, {0x48, 0x89, 0xE5}, "mov     rbp, rsp", 3},
        {k64, {0x41, 0xFF, 0xD0}, "call    r8", 3},
        {k64, {0xF3, 0x0F, 0x1E, 0xFA}, "endbr64", 4},
        {k64, {0x66, 0x0F, 0xEF, 0xC0}, "pxor    xmm0, xmm0", 4},
        {k64, {0xC5, 0xF8, 0x77}, "vzeroupper", 3},
        {k64, {0xC5, 0xFD, 0x6F, 0x44, 0x24, 0x20}, "DB      $C5, $FD, $6F, $44, $24, $20  //", 6},
        {k64, {0x62, 0xF1, 0x7C, 0x48, 0x10, 0x00}, "DB      $62, $F1, $7C, $48, $10, $00  //", 6},
        {k64, {0x48, 0x63, 0xD0}, "movsxd  rdx, eax", 3},
        {k64, {0x45, 0x31, 0xC0}, "xor     r8d, r8d", 3},
        {k64, {0x40, 0x88, 0xF7}, "mov     dil, sil", 3},
        {k64, {0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, "movabs  rax, $0807060504030201", 10},
        {k64, {0x48, 0x8B, 0x45, 0xF8}, "mov     rax, qword ptr [rbp-$08]", 4},
        {k64, {0x4A, 0x8B, 0x04, 0xE0}, "mov     rax, qword ptr [rax+r12*8]", 4},
        {k64, {0x66, 0x2E, 0x0F, 0x1F, 0x84, 0, 0, 0, 0, 0}, "nop     word ptr cs:[rax+rax+$0000]", 10},
        {k64, {0xF2, 0x0F, 0x10, 0x05, 0, 0, 0, 0}, "movsd   xmm0, qword ptr [$1008]", 8},
        {k64, {0x06}, "DB      $06  //", 1},
        {k64, {0x48, 0x98}, "cdqe", 2},
        {k64, {0x66, 0x90}, "xchg    ax, ax", 2},
        {k64, {0xF3, 0x90}, "pause", 2},
        {k64, {0x9B}, "fwait", 1},
        {k64, {0x9B, 0x90}, "fwait", 1},
        {k64, {0x9B, 0xDF, 0xE0}, "fstsw   ax", 3},
        {k64, {0x9B, 0x9B, 0xDB, 0xE2}, "fclex", 4},
        {k64, {0x9B, 0xD9, 0xE8}, "fld1", 3},
        {k64, {0x9B, 0xD9, 0xD0}, "fnop", 3},
        {k32, {0x9B, 0xD9, 0x3C, 0x24}, "fstcw   word ptr [esp]", 4},
        {k32, {0xC5, 0xF8, 0x77}, "vzeroupper", 3},
        {k32, {0xC5, 0xFB, 0x11, 0x04, 0x24}, "DB      $C5, $FB, $11, $04, $24  //", 5},
        {k32, {0x62, 0xF1, 0x7C, 0x48, 0x10, 0x00}, "DB      $62, $F1, $7C, $48, $10, $00  //", 6},
        {k32, {0xC5, 0x00}, "lds     eax, [eax]", 2},
        {k64, {0xF3, 0x48, 0x0F, 0x1E, 0xC8}, "rdsspq  rax", 5},
        {k64, {0xF3, 0x0F, 0xAE, 0xE8}, "incsspd eax", 4},
        {k64, {0x0F, 0xAE, 0xE8}, "lfence", 3},
        {k64, {0xC6, 0xF8, 0xFF}, "xabort  $FF", 3},
        {k64, {0xC7, 0xF8, 0x10, 0x00, 0x00, 0x00}, "xbegin  +$00000010", 6},
        {k32, {0xC6, 0xC0, 0x05}, "mov     al, $05", 3},
        {k64, {0x66, 0x0F, 0x38, 0xDC, 0xCA}, "aesenc  xmm1, xmm2", 5},
        {k64, {0x66, 0x0F, 0x3A, 0xDF, 0xC1, 0x01}, "aeskeygenassist xmm0, xmm1, $01", 6},
        {k64, {0x0F, 0x38, 0xCB, 0xD1}, "sha256rnds2 xmm2, xmm1, xmm0", 4},
        {k64, {0x0F, 0x3A, 0xCC, 0xC1, 0x03}, "sha1rnds4 xmm0, xmm1, $03", 5},
    };
    for (const Case &c : cases) {
        // A new decoder for each row keeps the rows independent and lets the mode change between
        // them.
        TDisAsm disasm(c.mode);
        int length = 0;
        EXPECT_EQ(c.text, disasm.Disassemble(0x1000, c.bytes.data(), c.bytes.size(), length))
            << testing::PrintToString(c.bytes);
        // Checked apart from the text: a wrong length would put a caller that walks through code
        // out of step from there on.
        EXPECT_EQ(c.length, length) << c.text;
    }
}

// Each callback gets the computed number and may replace the text that would be printed for it.
// The handlers keep what they were given in local variables, so both the number and its place in
// the line are checked.
TEST(DisAsm, CallbacksNameTargetsAddressesAndImmediates)
{
    TDisAsm disasm(k32);
    uint64_t jumpTarget = 0, callTarget = 0, addressValue = 0;
    disasm.OnJumpTarget = [&](uint64_t, uint64_t target, std::string &text) {
        jumpTarget = target;
        // The odd characters at the end show that the replacement goes into the line as it is.
        text = "Unit1.Loop#@^";
    };
    disasm.OnCallTarget = [&](uint64_t, uint64_t target, std::string &text) {
        callTarget = target;
        text = "System.Move";
    };
    disasm.OnAddressName = [&](uint64_t at, uint64_t value, std::string &text) {
        // The first argument is where the value is stored, not where the instruction starts:
        // 0x2000 plus one opcode byte and one ModRM byte gives 0x2002.
        EXPECT_EQ(0x2002u, at);
        addressValue = value;
        text = "gCounter";
    };
    // Starts at a value the test doesn't expect, so the 1 checked at the end must come from the
    // callback.
    int immediateFlag = -1;
    disasm.OnImmediate = [&](uint64_t, int size, std::string &text, int flag) {
        EXPECT_EQ(1, size);
        immediateFlag = flag;
        text = "'A'";
    };
    int length = 0;
    // A short jump counts from its own end: 0x1000 + 2 + 0x10 = 0x1012.
    const uint8_t jump[] = {0xEB, 0x10};
    EXPECT_EQ("jmp     Unit1.Loop#@^", disasm.Disassemble(0x1000, jump, sizeof jump, length));
    EXPECT_EQ(0x1012u, jumpTarget);
    // The four bytes FB FF FF FF are -5 as a little-endian signed number, so the target is 0x1000
    // + 5 - 5, the call itself.
    const uint8_t call[] = {0xE8, 0xFB, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ("call    System.Move", disasm.Disassemble(0x1000, call, sizeof call, length));
    EXPECT_EQ(0x1000u, callTarget);
    // The displacement 78 56 34 12 is little-endian as well and reaches the callback as
    // 0x12345678.
    const uint8_t load[] = {0x8B, 0x0D, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ("mov     ecx, [gCounter]", disasm.Disassemble(0x2000, load, sizeof load, length));
    EXPECT_EQ(0x12345678u, addressValue);
    const uint8_t cmp[] = {0x3C, 0x41};
    EXPECT_EQ("cmp     al, 'A'", disasm.Disassemble(0x3000, cmp, sizeof cmp, length));
    EXPECT_EQ(1, immediateFlag);
}

TEST(DisAsm, RipRelativeOperandsNameTheirTarget)
{
    TDisAsm disasm(k64);
    uint64_t named = 0;
    disasm.OnAddressName = [&](uint64_t, uint64_t value, std::string &text) {
        named = value;
        text = "gTable";
    };
    // Two bytes of opcode and ModRM, a 4-byte displacement of 0x10 and a 4-byte immediate of 1.
    // The immediate follows the displacement, which makes this a stricter case than a plain load.
    const uint8_t bytes[] = {0xC7, 0x05, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    int length = 0;
    EXPECT_EQ("mov     [gTable], $00000001", disasm.Disassemble(0x4000, bytes, sizeof bytes, length));
    EXPECT_EQ(10, length);
    // That is 0x401A. Counting from the end of the displacement would give 0x4016, and the name
    // would belong to another address.
    EXPECT_EQ(0x4000u + 10 + 0x10, named) << "the target counts from the end of the instruction";
}

TEST(DisAsm, BytesThatRunOutAreShownAsBytes)
{
    TDisAsm disasm(k64);
    // The start of a mov from [rsp + 32-bit displacement], which needs 8 bytes: prefix, opcode,
    // ModRM, SIB and four of displacement. With only five there, every n from 1 to 5 cuts it
    // short.
    const uint8_t bytes[] = {0x48, 0x8B, 0x84, 0x24, 0x10};
    for (size_t n = 1; n <= sizeof bytes; ++n) {
        int length = 0;
        const std::string text = disasm.Disassemble(0, bytes, n, length);
        // All the remaining bytes are used up, so a loop over a buffer still reaches its end.
        EXPECT_EQ(static_cast<int>(n), length);
        // rfind with position 0 tests the beginning only; the rest of the line varies with n.
        EXPECT_EQ(0u, text.rfind("DB      $48", 0)) << text;
    }
    // Set to -1 to show that length is written even when there are no bytes to read.
    int length = -1;
    EXPECT_EQ("", disasm.Disassemble(0, bytes, 0, length));
    EXPECT_EQ(0, length);
    // Twenty operand-size prefixes never reach an opcode, so the x86 limit of 15 bytes has to end
    // the instruction, not the end of the data.
    const std::vector<uint8_t> prefixes(20, 0x66);
    EXPECT_EQ(15, disasm.InstructionLength(0, prefixes.data(), prefixes.size())) << "at most 15 bytes";
}

} // namespace
} // namespace crashtrap
