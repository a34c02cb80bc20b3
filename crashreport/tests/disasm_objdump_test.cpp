// Instruction boundaries and mnemonics of TDisAsm against `objdump -d -M intel` over the whole .text
// of the test program (built at -O0 and -O2) and of 32-bit code assembled with `as --32`.
#include "crashreport/debuginfo/elf_sections.h"
#include "crashreport/disasm/dis_asm.h"

#include "command_output.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace crashtrap {
namespace {

using testing::CommandOutput;

struct Listing {
    std::map<uint64_t, std::string> instructions; // address -> text
    // Addresses of the "<name>:" header lines, where the comparison restarts its own decoding.
    std::set<uint64_t> symbolStarts;
};

Listing objdumpListing(const std::string &file)
{
    Listing listing;
    // Without the raw bytes each instruction takes one line; with them, long instructions run over
    // into lines that hold bytes only.
    std::istringstream in(CommandOutput("objdump -d -M intel --no-show-raw-insn -j .text '" + file + "'"));
    // A header such as "0000000000001139 <main>:" gives the start 0x1139; a line such as "
    // 1139:", a tab and "push   rbp" gives the instruction at 0x1139. Other lines match neither
    // pattern and are skipped.
    static const std::regex symbol(R"(^([0-9a-f]+) <.*>:$)");
    static const std::regex instruction(R"(^\s*([0-9a-f]+):\t(.*)$)");
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, m, symbol))
            listing.symbolStarts.insert(std::stoull(m[1], nullptr, 16));
        else if (std::regex_match(line, m, instruction))
            listing.instructions[std::stoull(m[1], nullptr, 16)] = m[2];
    }
    return listing;
}

// Gives the first word that is neither in prefixes nor starts with "rex": "rep stos QWORD PTR
// es:[rdi],rax" gives "stos". Text made of prefixes alone gives an empty string.
std::string mnemonic(const std::string &text, const std::set<std::string> &prefixes)
{
    std::istringstream words(text);
    for (std::string word; words >> word;)
        if (!prefixes.count(word) && word.rfind("rex", 0) != 0)
            return word;
    return {};
}

// True when ours is theirs plus exactly one more letter, for the listed names only: "movsd"
// against "movs" passes, "movsxd" against "movs" is two letters longer and does not.
bool isStringSuffix(const std::string &ours, const std::string &theirs)
{
    static const std::set<std::string> bases = {"movs", "stos", "lods", "scas", "cmps", "ins", "outs"};
    return bases.count(theirs) && ours.size() == theirs.size() + 1 &&
           ours.compare(0, theirs.size(), theirs) == 0;
}

// The kind of a remaining difference; empty when it is not one of the known kinds.
std::string differenceKind(const std::string &ours, const std::string &theirs)
{
    if (isStringSuffix(ours, theirs))
        return "string instruction written with a size suffix";
    if (ours == "DB" && theirs.size() > 1 && theirs[0] == 'v')
        return "VEX/EVEX instruction shown as bytes";
    if (ours == "DB" && theirs == "les")
        return "les written as bytes, as its template row asks";
    if (theirs == "(bad)")
        return "bytes objdump cannot decode";
    // Only the start of objdump's name is compared, because it writes the predicate into the
    // mnemonic, as in "cmpltps" for our "cmpps".
    if ((ours == "cmpps" || ours == "cmppd" || ours == "cmpss" || ours == "cmpsd") &&
        theirs.rfind("cmp", 0) == 0)
        return "SSE compare written without its predicate";
    return {};
}

struct Comparison {
    size_t instructions = 0;
    std::vector<std::string> boundaryErrors;
    // Holds the differences that differenceKind can't name; these fail the test, while those
    // counted in kinds are only printed.
    std::vector<std::string> unexplained;
    std::map<std::string, int> kinds;
};

Comparison compareWithObjdump(const std::string &file, DisAsmMode mode)
{
    Comparison result;
    std::string text;
    uint64_t textAddress = 0;
    if (!ElfSectionData(file, ".text", text) || !ElfSectionAddress(file, ".text", textAddress)) {
        // Reported as a boundary error, so an unreadable file fails the test instead of passing as
        // an empty comparison.
        result.boundaryErrors.push_back("no .text in " + file);
        return result;
    }
    const Listing listing = objdumpListing(file);
    std::set<uint64_t> starts = listing.symbolStarts;
    // The section start is added in case no symbol stands there; the set drops it when one does.
    starts.insert(textAddress);
    const uint64_t end = textAddress + text.size();
    TDisAsm disasm(mode);
    std::map<uint64_t, std::string> ours;
    for (auto it = starts.begin(); it != starts.end(); ++it) {
        // Each stretch ends at the next symbol or at the end of the section. Decoding starts
        // afresh at every symbol, as objdump does, so a misread in padding can't shift the
        // boundaries of the next function.
        const uint64_t stop = std::next(it) == starts.end() ? end : std::min(end, *std::next(it));
        for (uint64_t at = *it; at < stop;) {
            int length = 0;
            const auto *bytes = reinterpret_cast<const uint8_t *>(text.data()) + (at - textAddress);
            // Gets only the bytes up to stop, so an instruction can't reach over the next symbol.
            // The loop advances by length and relies on it being at least 1 whenever bytes are
            // left.
            ours[at] = disasm.Disassemble(at, bytes, stop - at, length);
            at += length;
        }
    }
    static const std::set<std::string> objdumpPrefixes = {
        "lock", "rep", "repz", "repnz", "repe", "repne", "data16", "data32", "addr32",
        "cs",   "ds",  "es",   "ss",    "fs",   "gs",    "bnd",    "notrack"};
    static const std::set<std::string> ourPrefixes = {"lock", "rep", "repne"};
    for (const auto &[address, theirText] : listing.instructions) {
        ++result.instructions;
        // Room enough for 16 hex digits, the colon, the space and the terminator, 19 in all.
        char where[32];
        std::snprintf(where, sizeof where, "%llx: ", static_cast<unsigned long long>(address));
        const auto found = ours.find(address);
        if (found == ours.end()) {
            result.boundaryErrors.push_back(where + theirText);
            continue;
        }
        const std::string a = mnemonic(found->second, ourPrefixes);
        const std::string b = mnemonic(theirText, objdumpPrefixes);
        if (a == b)
            continue;
        const std::string kind = differenceKind(a, b);
        if (kind.empty())
            result.unexplained.push_back(where + found->second + "  <>  " + theirText);
        else
            ++result.kinds[kind];
    }
    // The opposite direction: an address only we have means that we split an instruction objdump
    // reads as one.
    for (const auto &[address, ourText] : ours)
        if (!listing.instructions.count(address))
            result.boundaryErrors.push_back("extra boundary " + std::to_string(address) + ": " + ourText);
    return result;
}

void expectAgreement(const std::string &file, DisAsmMode mode)
{
    const Comparison c = compareWithObjdump(file, mode);
    // An empty or nearly empty listing would agree trivially, so a minimum number of instructions
    // is required.
    EXPECT_GT(c.instructions, 100u) << file;
    // One wrong length can cause a long run of errors, so details stop at 20 here and at 40 below;
    // the two checks after them give the full counts.
    for (size_t i = 0; i < std::min<size_t>(c.boundaryErrors.size(), 20); ++i)
        ADD_FAILURE() << "boundary: " << c.boundaryErrors[i];
    for (size_t i = 0; i < std::min<size_t>(c.unexplained.size(), 40); ++i)
        ADD_FAILURE() << "mnemonic: " << c.unexplained[i];
    EXPECT_TRUE(c.boundaryErrors.empty()) << c.boundaryErrors.size() << " boundary differences";
    EXPECT_TRUE(c.unexplained.empty()) << c.unexplained.size() << " unexplained mnemonic differences";
    std::printf("%s: %zu instructions\n", file.c_str(), c.instructions);
    for (const auto &[kind, count] : c.kinds)
        std::printf("  remaining difference: %s (%d)\n", kind.c_str(), count);
}

TEST(DisAsmObjdump, AgreesOnTheTestProgramAtO0)
{
    expectAgreement(CRASHTRAP_TESTEE_O0, DisAsmMode::Bits64);
}

TEST(DisAsmObjdump, AgreesOnTheTestProgramAtO2)
{
    expectAgreement(CRASHTRAP_TESTEE_O2, DisAsmMode::Bits64);
}

TEST(DisAsmObjdump, AgreesOn32BitCodeAssembledByAs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string source = FERLIO_SOURCE_DIR "/crashreport/tests/data/disasm32.s";
    const std::string object = dir.filePath("code32.o").toStdString();
    // The paths are quoted for the shell, and a result other than 0 stops the test before a
    // missing object file is compared.
    ASSERT_EQ(0, std::system(("as --32 -o '" + object + "' '" + source + "'").c_str()));
    // In an unlinked object the .text section starts at address 0, so both sides count from there.
    expectAgreement(object, DisAsmMode::Bits32);
}

} // namespace
} // namespace crashtrap
