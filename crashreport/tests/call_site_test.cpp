// Recognition of return addresses over a fake memory with readable and unreadable ranges.
#include "crashreport/stack/call_site.h"

#include <gtest/gtest.h>

#include "crashreport/tests/fake_memory.h"

#include <cstring>
#include <string>

using namespace crashtrap;

namespace {

// Gives the number's bytes as they lie in memory, lowest first on x86, ready to be joined to an
// opcode.
std::string le32(std::int32_t v)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

std::string le64(std::uint64_t v)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

constexpr std::uint64_t kCode = 0x400000; // code lies at 0x400000..0x401000
// Lies in the middle of the code, so there are readable bytes on both sides of it.
constexpr std::uint64_t kR = 0x400800;    // the candidate return address

// 8 bytes before kR end with `tail`; 90 (nop) fills the rest.
FakeMemory codeEndingWith(const std::string &tail)
{
    FakeMemory memory;
    std::string code(0x1000, '\x90');
    // 0x800 is kR - kCode, so the last byte of the tail lies just before kR whatever its length.
    code.replace(0x800 - tail.size(), tail.size(), tail);
    memory.Put(kCode, code);
    return memory;
}

} // namespace

TEST(CallSiteTest, FormsOfTheCallInstruction)
{
    // The expected address is the start of the call, kR minus the instruction's length.
    // Displacements count from kR: -0x100 leads to 0x400700 inside the code, 0x10000 to 0x410800
    // outside it, and the cells of the rip forms lie at 0x400900 and 0x500800. FF 50 with a
    // one-byte displacement counts as a call only after a load of the register.
    struct Case {
        const char *what;
        std::string tail;
        bool matched;
        std::uint64_t address;
    } cases[] = {
        {"direct call to readable code", "\xE8" + le32(-0x100), true, kR - 5},
        {"direct call to unreadable target", "\xE8" + le32(0x10000), false, 0},
        {"call rax", std::string("\xFF\xD0", 2), true, kR - 2},
        {"call r11", std::string("\x41\xFF\xD3", 3), true, kR - 3},
        {"call [rax]", std::string("\xFF\x10", 2), true, kR - 2},
        {"call [rsp]", std::string("\x90\xFF\x14\x24", 4), true, kR - 3},
        {"call [rax+8] after mov rax,[rdi]", std::string("\x48\x8B\x07\xFF\x50\x08", 6), true, kR - 3},
        {"call [rax+16] after mov rax,[rdi+8]", std::string("\x48\x8B\x47\x08\xFF\x50\x10", 7), true, kR - 3},
        {"FF 50 xx without a load before it", std::string("\x90\x90\x90\xFF\x50\x08", 6), false, 0},
        {"call [rax+disp32]", std::string("\xFF\x90\x00\x01\x00\x00", 6), true, kR - 6},
        {"call [rsp+8]", std::string("\xFF\x54\x24\x08", 4), true, kR - 4},
        {"call [rsp+disp32]", std::string("\xFF\x94\x24\x00\x01\x00\x00", 7), true, kR - 7},
        {"call [rip+disp32] with readable cell", "\xFF\x15" + le32(0x100), true, kR - 6},
        {"call [rip+disp32] with unreadable cell", "\xFF\x15" + le32(0x100000), false, 0},
        {"no call", std::string("\x90\x90\x90\x90", 4), false, 0},
    };
    for (const Case &c : cases) {
        const FakeMemory memory = codeEndingWith(c.tail);
        const CallSite site = MatchCallSite(memory, kR, false);
        EXPECT_EQ(c.matched, site.matched) << c.what;
        // Without a match the address has no meaning and is not compared.
        if (c.matched) {
            EXPECT_EQ(c.address, site.address) << c.what;
        }
    }
}

TEST(CallSiteTest, UnreadableBytesBeforeTheValueGiveNoMatch)
{
    const FakeMemory memory = codeEndingWith("\xE8" + le32(-0x100));
    // Only four readable bytes lie before this value, and the other address has none at all.
    EXPECT_FALSE(MatchCallSite(memory, kCode + 4, true).matched);
    EXPECT_FALSE(MatchCallSite(memory, 0x12345678, true).matched);
}

TEST(CallSiteTest, DirectCallThroughAnImportThunkNamesTheImport)
{
    // call thunk; thunk at kCode+0x100: jmp [rip+disp] to a cell holding the imported function.
    const std::uint64_t thunk = kCode + 0x100, cell = kCode + 0x200, imported = 0x500000;
    // The displacement of a direct call counts from the next instruction, which is kR: 0x400100 -
    // 0x400800 = -0x700.
    const std::int32_t toThunk = static_cast<std::int32_t>(thunk - kR);
    // The thunk is tried bare and with endbr64 and a bnd prefix in front of its jump, as in code
    // built for control-flow protection.
    for (const std::string &prefix : {std::string(), std::string("\xF3\x0F\x1E\xFA\xF2", 5)}) {
        FakeMemory memory = codeEndingWith("\xE8" + le32(toThunk));
        // The jump takes 6 bytes after the prefix, and its displacement counts from its end:
        // 0x400200 - 0x400106 = 0xFA without the prefix, 0xF5 with it.
        const std::int32_t toCell = static_cast<std::int32_t>(cell - (thunk + prefix.size() + 6));
        std::string code(0x1000, '\x90');
        code.replace(0x800 - 5, 5, "\xE8" + le32(toThunk));
        code.replace(0x100, prefix.size() + 6, prefix + "\xFF\x25" + le32(toCell));
        code.replace(0x200, 8, le64(imported));
        memory.Put(kCode, code);
        memory.Put(imported, std::string(16, '\x55'));
        const CallSite site = MatchCallSite(memory, kR, true);
        ASSERT_TRUE(site.matched);
        EXPECT_EQ(kR - 5, site.address);
        // The target is the function the cell points to, neither the thunk nor the cell.
        EXPECT_EQ(imported, site.target) << "prefix of " << prefix.size() << " bytes";
        EXPECT_EQ(0u, MatchCallSite(memory, kR, false).target) << "thunks not followed";
    }
}

TEST(CallSiteTest, DirectCallToACallIsNoSeparateEntry)
{
    FakeMemory memory = codeEndingWith("\xE8" + le32(-0x100));
    std::string code(0x1000, '\x90');
    code.replace(0x800 - 5, 5, "\xE8" + le32(-0x100));
    // Offset 0x700 is where the call leads, 0x800 - 0x100. With another call opcode there the
    // return address still matches, but no target is reported.
    code[0x700] = '\xE8';
    memory.Put(kCode, code);
    const CallSite site = MatchCallSite(memory, kR, true);
    EXPECT_TRUE(site.matched);
    EXPECT_EQ(0u, site.target);
}
