// The compact data mapgen makes names every address as the map it is made from, read by the crash
// reporter's own readers; and the lean program in the application folder carries it.
#include "crashreport/debuginfo/debug_info_chooser.h"
#include "crashreport/debuginfo/debug_info_jedy.h"
#include "crashreport/debuginfo/debug_info_map.h"
#include "crashreport/debuginfo/elf_sections.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace crashtrap;

// The results of both reads are dropped here, so a caller must check that code came back before it
// relies on the address, as expectSameAnswers does with its size assertion.
std::string textOf(const std::string &file, uint64_t &address)
{
    std::string text;
    ElfSectionData(file, ".text", text);
    ElfSectionAddress(file, ".text", address);
    return text;
}

// Both readers answer alike at every `step`-th byte of the code and just around it.
void expectSameAnswers(TCTDebugInfoSource &compact, TCTDebugInfoSource &map, const std::string &exe,
                       uint64_t step)
{
    uint64_t start = 0;
    const uint64_t size = textOf(exe, start).size();
    ASSERT_GT(size, 0u);
    int named = 0;
    // The bound lies 16 bytes past the end of the code, so the readers must also agree on
    // addresses after it. With 100 bytes of code and a step of 61, the offsets tried are 0 and 61;
    // the next, 122, is beyond 116.
    for (uint64_t at = start; at < start + size + 16; at += step) {
        // Both results start fresh for each address, so a failed lookup can't pass on the names of
        // the one before.
        TCTDebugLookup c, m;
        const bool foundC = compact.Lookup(at, c), foundM = map.Lookup(at, m);
        SCOPED_TRACE(testing::Message() << std::hex << "offset 0x" << at - start);
        // A fatal failure here leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_EQ(foundM, foundC);
        EXPECT_EQ(m.unitName, c.unitName);
        EXPECT_EQ(m.procedureName, c.procedureName);
        EXPECT_EQ(m.lineNumber, c.lineNumber);
        EXPECT_EQ(m.lineOffset, c.lineOffset);
        EXPECT_EQ(m.sourceFileName, c.sourceFileName);
        named += c.lineNumber > 0;
    }
    // Two readers that name nothing would agree at every address, so at least one address must
    // have a line number.
    EXPECT_GT(named, 0);
}

TEST(CompactData, NamesEveryAddressOfATestProgramAsItsMap)
{
    for (const char *testee : {CRASHTRAP_TESTEE_O0, CRASHTRAP_TESTEE_O2}) {
        SCOPED_TRACE(testee);
        QTemporaryDir dir;
        // Each round works on a copy in its own temporary folder, where mapgen is told to put
        // testee.map and testee.jdbg. The sources below get only the path of the program, so both
        // files must lie beside it under these names.
        const std::string exe = dir.filePath("testee").toStdString();
        fs::copy_file(testee, exe);
        ASSERT_EQ(0, std::system((MAPGEN " " + exe + " " + exe + ".map " + exe + ".jdbg").c_str()));
        auto compact = TCTDebugInfoSource::Create<TCTDebugInfoJedy>({0, exe});
        auto map = TCTDebugInfoSource::Create<TCTDebugInfoMap>({0, exe});
        ASSERT_TRUE(compact->Valid());
        ASSERT_TRUE(map->Valid());
        expectSameAnswers(*compact, *map, exe, 1);

        // The map and the compact data are both present at this point, so the choice shows which
        // one has priority. The cast gives null for a source of another type.
        std::unique_ptr<TCTDebugInfoSource> chosen;
        ASSERT_TRUE(ChooseDebugInfoSource({0, exe}, chosen));
        EXPECT_NE(nullptr, dynamic_cast<TCTDebugInfoJedy *>(chosen.get())) << "the compact data comes first";
    }
}

const std::string leanProgram = FERLIO_BINARY_DIR "/app/Ferlio";
const std::string programMap = FERLIO_BINARY_DIR "/debug/Ferlio.map";

TEST(CompactData, TheLeanProgramCarriesItInPlaceOfItsDwarf)
{
    // The map in the debug folder is the sign of a build that splits off its debug data; without
    // it there is nothing to compare.
    if (!fs::exists(programMap))
        GTEST_SKIP() << "a Debug build keeps DWARF and map in the application folder";
    std::string section;
    EXPECT_FALSE(ElfSectionData(leanProgram, ".debug_info", section));
    EXPECT_FALSE(ElfSectionData(leanProgram, ".debug_line", section));
    EXPECT_FALSE(fs::exists(FERLIO_BINARY_DIR "/app/Ferlio.map"));
    ASSERT_TRUE(ElfSectionData(leanProgram, "JCLDEBUG", section));
    // The program's own map, which stays in the build folder beside its debug file (whose section
    // headers give the same code base), reads every address the same.
    auto compact = TCTDebugInfoSource::Create<TCTDebugInfoJedy>({0, leanProgram});
    auto map = TCTDebugInfoSource::Create<TCTDebugInfoMap>({0, FERLIO_BINARY_DIR "/debug/Ferlio.debug"});
    ASSERT_TRUE(compact->Valid());
    ASSERT_TRUE(map->Valid());
    // A step of 61 keeps the run over the whole program short and still varies the alignment:
    // offsets 0, 61, 122 and 183 leave 0, 13, 10 and 7 when divided by 16.
    expectSameAnswers(*compact, *map, leanProgram, 61);

    std::unique_ptr<TCTDebugInfoSource> chosen;
    ASSERT_TRUE(ChooseDebugInfoSource({0, leanProgram}, chosen));
    EXPECT_NE(nullptr, dynamic_cast<TCTDebugInfoJedy *>(chosen.get()));
}

TEST(CompactData, EveryBinaryOfTheApplicationFolderShipsLean)
{
    if (!fs::exists(programMap))
        GTEST_SKIP() << "a Debug build keeps DWARF in its binaries";
    int binaries = 0;
    for (const auto &entry : fs::recursive_directory_iterator(FERLIO_BINARY_DIR "/app")) {
        std::ifstream file(entry.path(), std::ios::binary);
        char magic[4] = {};
        // Folders, files shorter than four bytes and files without the ELF signature are passed
        // over, so scripts, sounds and other data don't count as binaries.
        if (!entry.is_regular_file() || !file.read(magic, 4) || magic[0] != 0x7f ||
            std::string(magic + 1, 3) != "ELF")
            continue;
        SCOPED_TRACE(entry.path().string());
        ++binaries;
        std::string section;
        for (const char *dwarf : {".debug_info", ".debug_line", ".debug_str", ".debug_loclists"})
            EXPECT_FALSE(ElfSectionData(entry.path(), dwarf, section)) << dwarf;
        EXPECT_TRUE(TCTDebugInfoSource::Create<TCTDebugInfoJedy>({0, entry.path()})->Valid()) << "JCLDEBUG";
        EXPECT_TRUE(ElfSectionData(entry.path(), ".gnu_debuglink", section));
        // Only the file name is used, so a library in a subfolder, such as app/x/lib.so, has its
        // debug file directly at debug/lib.so.debug.
        EXPECT_TRUE(fs::exists(FERLIO_BINARY_DIR "/debug/" + entry.path().filename().string() + ".debug"));
    }
    // Without this count, a walk that met no binaries would pass with nothing checked.
    EXPECT_GE(binaries, 2) << "Ferlio and liblame_enc.so";
}

TEST(CompactData, TheDebugFileKeepsTheDwarfAndGdbFindsIt)
{
    if (!fs::exists(programMap))
        GTEST_SKIP() << "a Debug build keeps DWARF in the program";
    std::string section;
    EXPECT_TRUE(ElfSectionData(FERLIO_BINARY_DIR "/debug/Ferlio.debug", ".debug_info", section));
    // The section check above has already run by now, so a machine without gdb skips only the
    // lookup.
    if (std::system("command -v gdb > /dev/null") != 0)
        GTEST_SKIP() << "no gdb";
    std::string answer;
    // The -nx option keeps the user's gdb settings out of the answer, and 2>&1 brings gdb's error
    // messages into the text shown on failure.
    const std::string command = "gdb -batch -nx -ex 'info line ferlio::ProgramMain' " + leanProgram + " 2>&1";
    // If gdb can't be started, the answer stays empty and the expectation below fails.
    if (FILE *gdb = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, gdb))
            answer += buffer;
        pclose(gdb);
    }
    EXPECT_NE(answer.find("program_main.cpp"), std::string::npos) << answer;
}

} // namespace
