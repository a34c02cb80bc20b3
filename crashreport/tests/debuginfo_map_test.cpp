// The map reader: a map file written by the test, and the map written by mapgen for the test program,
// checked against addr2line for every function.
#include "crashreport/debuginfo/debug_info_chooser.h"
#include "crashreport/debuginfo/debug_info_dwarf.h"
#include "crashreport/debuginfo/debug_info_map.h"
#include "crashreport/debuginfo/map_name.h"

#include "command_output.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace crashtrap {
namespace {

using testing::CommandOutput;

// Checks the map reader in three ways: against a small handwritten map with known answers, against
// damaged and overlapping input, and against the real map of a test program. For the last, nm
// supplies the function addresses and addr2line the expected names and lines, and the DWARF source
// has to give the same lines. Names are compared after MapSymbolName has converted them, because
// the map holds them in that form. The chooser tests then check which source a module gets.
void writeFile(const std::string &name, const std::string &text)
{
    std::ofstream(name, std::ios::binary) << text;
}

const char *const kMap =
    "\r\n Start         Length     Name                   Class\r\n"
    " 0001:00000000 00002000H .text                   CODE\r\n\r\n"
    "Detailed map of segments\r\n\r\n"
    " 0001:00000000 00000800 C=CODE     S=.text    G=(none)   M=System ACBP=A9\r\n"
    " 0001:00000800 00000400 C=CODE     S=.text    G=(none)   M=Unit1 ACBP=A9\r\n"
    " 0002:00000000 00000100 C=DATA     S=.data    G=DGROUP   M=Unit1 ACBP=A9\r\n\r\n"
    "  Address         Publics by Name\r\n\r\n"
    " 0001:00000010       Ignored.ByName\r\n\r\n"
    "  Address         Publics by Value\r\n\r\n"
    " 0001:00000010       System.Move\r\n"
    " 0001:00000900       TForm1.Button1Click\r\n"
    " 0001:00000A00       (TForm1.FormCreate)\r\n"
    " 0002:00000000       DataItem\r\n\r\n"
    "Line numbers for Unit1(Unit1.pas) segment .text\r\n\r\n"
    "    30 0001:00000900    31 0001:00000910    32 0001:00000908    33 0001:00000920\r\n"
    "    40 0001:00000A00    41 0001:00000A08\r\n\r\n";

class MapFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Only the name matters: the executable does not exist, and the map is found beside it by
        // its base name.
        module_.fileName = dir_.filePath("Project1.exe").toStdString();
        writeFile(dir_.filePath("Project1.map").toStdString(), kMap);
        source_ = TCTDebugInfoSource::Create<TCTDebugInfoMap>(module_);
        ASSERT_TRUE(source_->opened());
        ASSERT_TRUE(source_->Valid());
    }
    // Takes an offset into the code segment and adds the module handle and the 0x1000 at which the
    // code starts. Each call overwrites found_, so a test has to check it before the next lookup.
    TCTDebugLookup lookup(uint32_t offset)
    {
        TCTDebugLookup result;
        found_ = source_->Lookup(module_.handle + 0x1000 + offset, result);
        return result;
    }

    // Declared before source_ and therefore destroyed after it, so the directory outlives the
    // reader of the file inside it.
    QTemporaryDir dir_;
    TCTModuleRef module_ {0x400000, {}};
    std::unique_ptr<TCTDebugInfoMap> source_;
    bool found_ = false;
};

TEST_F(MapFixture, ResolvesUnitProcedureLineAndSource)
{
    const TCTDebugLookup r = lookup(0x914);
    EXPECT_TRUE(found_);
    EXPECT_EQ("Unit1", r.unitName);
    EXPECT_EQ("TForm1.Button1Click", r.procedureName);
    EXPECT_EQ(31, r.lineNumber);
    EXPECT_EQ(1, r.lineOffset);
    EXPECT_EQ("Unit1.pas", r.sourceFileName);
    EXPECT_EQ(source_.get(), r.source);
    EXPECT_EQ("TForm1.FormCreate", lookup(0xA0C).procedureName) << "a bracketed name is the text inside";
    EXPECT_EQ(41, lookup(0xA0C).lineNumber);
}

TEST_F(MapFixture, SkipsALineThatGoesBackwards)
{
    EXPECT_EQ(1, source_->scanner()->lineNumberErrors());
    EXPECT_EQ(30, lookup(0x90C).lineNumber) << "the skipped pair would have given 32";
}

TEST_F(MapFixture, AUnitWithoutLineBlockHasLineZero)
{
    const TCTDebugLookup r = lookup(0x20);
    EXPECT_TRUE(found_);
    // 0x20 also lies within the range of the data segment, which belongs to Unit1 and comes later
    // in the map, so this shows that data segments do not answer for code.
    EXPECT_EQ("System", r.unitName);
    EXPECT_EQ("System.Move", r.procedureName);
    EXPECT_EQ(0, r.lineNumber);
    EXPECT_EQ("", r.sourceFileName);
}

TEST_F(MapFixture, AnAddressBeforeTheFirstProcedureOfItsUnitHasNoProcedure)
{
    // The nearest public symbol below 0x850 is System.Move at 0x10, but Unit1 starts at 0x800, and
    // a name must not carry over from another unit.
    const TCTDebugLookup r = lookup(0x850);
    EXPECT_TRUE(found_);
    EXPECT_EQ("Unit1", r.unitName);
    EXPECT_EQ("", r.procedureName);
    lookup(0x2000);
    EXPECT_FALSE(found_) << "outside every code segment";
}

TEST(DebugInfoMap, ReadsDamagedTextWithoutHarm)
{
    // The inputs cover a bad hex number, missing fields, a map cut off in the middle, and a start
    // and length whose sum does not fit 32 bits. Whatever the scanner keeps must still have its
    // start no later than its end.
    const std::string texts[] = {"",
                                 "Detailed map of segments\n 0001:zz 00000010 M=",
                                 "Line numbers for\n 12",
                                 "Line numbers for U(u.pas)",
                                 std::string(kMap).substr(0, 700),
                                 "Detailed map of segments\n1:FFFFFFFF FFFFFFFF M=x"};
    for (const std::string &text : texts) {
        TCTMapScanner scanner(text);
        for (const auto &s : scanner.segments())
            EXPECT_LE(s.start, s.end);
    }
}

TEST(DebugInfoMap, OverlappingSegmentsAnswerWithTheLastOneInTheMap)
{
    // A covers 0 to 0x100, B 0x80 to 0x90 and C 0x40 to 0x200, with the ends excluded. At 0x85 all
    // three match and C wins as the last one, although B is the smallest; a segment of length 0
    // matches nothing.
    TCTMapScanner scanner("Detailed map of segments\n"
                          " 0001:00000000 00000100 C=CODE M=A\n"
                          " 0001:00000080 00000010 C=CODE M=B\n"
                          " 0001:00000040 000001C0 C=CODE M=C\n"
                          " 0001:00000300 00000000 C=CODE M=Empty\n");
    const std::pair<uint32_t, const char *> cases[] = {{0x20, "A"},  {0x40, "C"},      {0x85, "C"},
                                                       {0x1FF, "C"}, {0x200, nullptr}, {0x300, nullptr}};
    for (const auto &[offset, unit] : cases) {
        const TCTMapScanner::Segment *segment = scanner.SegmentAt(offset);
        EXPECT_EQ(unit == nullptr, segment == nullptr) << offset;
        // A failed EXPECT does not stop the test, so the pointer is checked again before it is
        // used.
        if (unit && segment)
            EXPECT_EQ(unit, segment->moduleName) << offset;
    }
}

TEST(MapSymbolName, WritesNamesTheMapReaderCanRead)
{
    // The last "::" becomes a dot and earlier ones stay; return type, parameters and clone suffix
    // go. Spaces inside a name are removed and its round brackets become braces, since the map
    // reader takes a bracketed name as the text inside.
    const std::pair<const char *, const char *> cases[] = {
        {"main", "main"},
        {"testee::fibonacci(int)", "testee.fibonacci"},
        {"testee::Circle::area() const", "testee::Circle.area"},
        {"int testee::clampSum<int>(std::vector<int, std::allocator<int> > const&, int, int)",
         "testee.clampSum<int>"},
        {"(anonymous namespace)::helper(char) [clone .cold]", "{anonymousnamespace}.helper"},
        {"Foo::operator()(int)", "Foo.operator{}"},
    };
    for (const auto &[demangled, expected] : cases)
        EXPECT_EQ(expected, MapSymbolName(demangled)) << demangled;
}

// Every function of the test program resolves through its generated map as addr2line resolves it.
void expectMapAgreesWithAddr2line(const std::string &exe)
{
    // With handle 0, the addresses that nm prints can be passed to Lookup unchanged.
    TCTModuleRef module {0, exe};
    auto map = TCTDebugInfoSource::Create<TCTDebugInfoMap>(module);
    auto dwarf = TCTDebugInfoSource::Create<TCTDebugInfoDwarf>(module);
    // ASSERT macros return from the current function, so this helper has to return void, and a
    // failure ends only the helper.
    ASSERT_TRUE(map->Valid()) << exe << ".map";
    ASSERT_TRUE(dwarf->Valid());
    // Undefined symbols have no address column and would shift the fields read below, so nm leaves
    // them out.
    std::istringstream symbols(CommandOutput("nm --defined-only '" + exe + "'"));
    std::vector<std::string> addresses;
    std::string address, type, name;
    while (symbols >> address >> type && std::getline(symbols, name))
        if (type == "T" || type == "t" || type == "W")
            addresses.push_back(address);
    // One call for the whole list saves starting a process per function. With -f the answer is two
    // lines for each address, in the order given.
    std::string command = "addr2line -f -C -e '" + exe + "'";
    for (const auto &a : addresses)
        command += " 0x" + a;
    std::istringstream answers(CommandOutput(command));
    int compared = 0, inlinedAtEntry = 0;
    for (const auto &a : addresses) {
        std::string function, place;
        // Both lines are read before any continue; skipping one would pair the later answers with
        // the wrong addresses.
        std::getline(answers, function);
        std::getline(answers, place);
        // The last colon separates the line number, since a path may contain others. atoi gives 0
        // for "?" and ignores text after the number.
        const size_t colon = place.rfind(':');
        const int line = colon == std::string::npos ? 0 : std::atoi(place.c_str() + colon + 1);
        if (line <= 0)
            continue; // no line information (start-up code)
        TCTDebugLookup r;
        const uint64_t at = std::stoull(a, nullptr, 16);
        ASSERT_TRUE(map->Lookup(at, r)) << function;
        if (MapSymbolName(function) != r.procedureName) {
            // addr2line names the innermost inlined call; the map may name its caller there.
            const std::string frames = CommandOutput("addr2line -i -e '" + exe + "' 0x" + a);
            // With -i and without -f there is one output line per frame, so more than one means
            // that inlined code covers this address.
            const bool inlined = std::count(frames.begin(), frames.end(), '\n') > 1;
            EXPECT_TRUE(inlined) << a << " " << function << " <> " << r.procedureName;
            ++inlinedAtEntry;
        }
        // The line has to agree even where the names differ.
        EXPECT_EQ(line, r.lineNumber) << function;
        TCTDebugLookup d;
        ASSERT_TRUE(dwarf->Lookup(at, d)) << function;
        EXPECT_EQ(line, d.lineNumber) << function;
        ++compared;
    }
    // Functions without line information are skipped, so without this minimum the test could pass
    // having compared almost nothing.
    EXPECT_GT(compared, 20);
    std::printf("%s: %d functions compared, %d named differently where inlined code starts them\n",
                exe.c_str(), compared, inlinedAtEntry);
}

TEST(DebugInfoMap, AgreesWithAddr2lineForEveryFunctionAtO0)
{
    expectMapAgreesWithAddr2line(CRASHTRAP_TESTEE_O0);
}

TEST(DebugInfoMap, AgreesWithAddr2lineForEveryFunctionAtO2)
{
    expectMapAgreesWithAddr2line(CRASHTRAP_TESTEE_O2);
}

TEST(DebugInfoChooser, TheProgramsOwnMapIsChosenAndAModuleWithoutOneFallsBackToDwarf)
{
    std::unique_ptr<TCTDebugInfoSource> source;
    ASSERT_TRUE(ChooseDebugInfoSource({0, CRASHTRAP_TESTEE_O2}, source));
    EXPECT_NE(nullptr, dynamic_cast<TCTDebugInfoMap *>(source.get()));
    EXPECT_FALSE(ChooseDebugInfoSource({0, CRASHTRAP_TESTEE_O2}, source)) << "a module keeps its source";

    // The copy stands in a directory of its own with no map beside it, which leaves the debug data
    // inside the executable.
    QTemporaryDir dir;
    const std::string copy = dir.filePath("testee").toStdString();
    ASSERT_EQ(0, std::system(("cp '" CRASHTRAP_TESTEE_O2 "' '" + copy + "'").c_str()));
    std::unique_ptr<TCTDebugInfoSource> dwarf;
    ASSERT_TRUE(ChooseDebugInfoSource({0, copy}, dwarf));
    EXPECT_NE(nullptr, dynamic_cast<TCTDebugInfoDwarf *>(dwarf.get()));

    std::unique_ptr<TCTDebugInfoSource> none;
    EXPECT_FALSE(ChooseDebugInfoSource({0, dir.filePath("missing.dll").toStdString()}, none));
    EXPECT_EQ(nullptr, none);
}

} // namespace
} // namespace crashtrap
