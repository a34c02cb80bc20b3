// JCL binary debug data, built byte by byte: lookups, name forms, checksum and damaged data.
#include "crashreport/debuginfo/debug_info_chooser.h"
#include "crashreport/debuginfo/debug_info_jedy.h"
#include "debug_data_writers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace crashtrap {
namespace {

using testing::JdbgWriter;

// Feeds data built by JdbgWriter to the scanner directly and, through a file beside a module name,
// to the debug information source. sample() supplies the shared tables: Unit1 from 0x100, Unit2
// from 0x400, two symbols in Unit1 and lines in both units. An entry answers for addresses from
// its own up to the next one, so the lookups use addresses in between. The damage cases start from
// a fresh sample and change one aspect of it.
JdbgWriter sample()
{
    JdbgWriter w;
    const uint32_t unit1 = w.addName("Unit1");
    const uint32_t unit2 = w.addName("Unit2", JdbgWriter::NameForm::Xored);
    const uint32_t form = w.addName("TForm1");
    const uint32_t click = w.addName("Button1Click");
    const uint32_t helper = w.addName("Helper", JdbgWriter::NameForm::AtPacked);
    const uint32_t source = w.addName("C:\\src\\Unit1.pas", JdbgWriter::NameForm::Xored);
    w.unit(0x100, unit1);
    w.unit(0x400, unit2);
    w.sourceName(0x100, source);
    w.symbol(0x120, form, click);
    w.symbol(0x200, helper);
    w.line(0x120, 50);
    w.line(0x130, 52);
    w.line(0x200, 80);
    w.line(0x410, 7);
    return w;
}

TEST(BinDebugScanner, LooksUpUnitsSymbolsLinesAndSources)
{
    TCTBinDebugScanner scanner(sample().build());
    ASSERT_TRUE(scanner.IsValid());
    TCTBinDebugScanner::Entry e {};
    ASSERT_TRUE(scanner.UnitAt(0x130, e));
    EXPECT_EQ("Unit1", scanner.NameAt(e.value));
    ASSERT_TRUE(scanner.SymbolAt(0x134, e));
    EXPECT_EQ("TForm1.Button1Click", scanner.SymbolName(e));
    ASSERT_TRUE(scanner.SymbolAt(0x210, e));
    EXPECT_EQ("@Helper", scanner.SymbolName(e));
    // The last entry has no successor to end it, so 0x500 still belongs to Unit2, while 0x50 lies
    // before the first entry.
    ASSERT_TRUE(scanner.UnitAt(0x500, e));
    EXPECT_EQ("Unit2", scanner.NameAt(e.value));
    EXPECT_FALSE(scanner.UnitAt(0x50, e));
}

TEST(BinDebugScanner, ChecksToValidity)
{
    struct Case {
        const char *what;
        std::string data;
        bool valid;
    };
    JdbgWriter noFlag = sample();
    noFlag.checksumFlag = false;
    std::string noFlagData = noFlag.build();
    noFlagData[29] ^= 0x55; // a wrong checksum does not matter without the flag
    std::string badSum = sample().build();
    // Byte 40 lies behind the 34-byte header, so the content changes while the stored sum stays.
    badSum[40] ^= 1;
    std::string badVersion = sample().build();
    badVersion[4] = 2;
    JdbgWriter open = sample();
    open.endMarkers = false;
    open.checksumFlag = false;
    std::string listPastEnd = sample().build();
    // Offset 17 holds the position of the line list. The flag is cleared afterwards, since this
    // patch also breaks the checksum and the bad offset alone is to be the reason for rejection.
    testing::setDword(listPastEnd, 17, static_cast<uint32_t>(listPastEnd.size() + 10));
    listPastEnd[33] = 0;
    const Case cases[] = {
        {"written", sample().build(), true},
        {"checksum flag 0", noFlagData, true},
        {"wrong checksum", badSum, false},
        {"version 2", badVersion, false},
        {"too short", std::string("JDBG\x01", 5) + std::string(29, '\0'), false},
        {"length not a multiple of 4", sample().build() + "x", false},
        {"lists without end marker", open.build(), false},
        {"list offset past the end", listPastEnd, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.valid, TCTBinDebugScanner(c.data).IsValid()) << c.what;
}

TEST(BinDebugScanner, ANameReferenceOutsideTheDataIsEmpty)
{
    TCTBinDebugScanner scanner(sample().build());
    // Both ends of the range are tried: a reference far past the data, and 0, which a symbol
    // without a second name carries.
    EXPECT_EQ("", scanner.NameAt(0xFFFFFFFF));
    EXPECT_EQ("", scanner.NameAt(0));
}

TEST(DebugInfoJedy, ReadsTheJdbgFileBesideTheModule)
{
    QTemporaryDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. The module lib.dll itself is not created.
    std::ofstream(dir.filePath("lib.jdbg").toStdString(), std::ios::binary) << sample().build();
    TCTModuleRef module {0x10000000, dir.filePath("lib.dll").toStdString()};
    std::unique_ptr<TCTDebugInfoSource> source;
    ASSERT_TRUE(ChooseDebugInfoSource(module, source));
    ASSERT_NE(nullptr, dynamic_cast<TCTDebugInfoJedy *>(source.get()));
    TCTDebugLookup r;
    // The tables count from the start of the code, 0x1000 above the module handle.
    ASSERT_TRUE(source->Lookup(0x10001000 + 0x134, r));
    EXPECT_EQ("Unit1", r.unitName);
    EXPECT_EQ("TForm1.Button1Click", r.procedureName);
    EXPECT_EQ(52, r.lineNumber);
    // Counted from the line at the start of the procedure: 52 at 0x130 minus 50 at 0x120.
    EXPECT_EQ(2, r.lineOffset);
    EXPECT_EQ("C:\\src\\Unit1.pas", r.sourceFileName);
    ASSERT_TRUE(source->Lookup(0x10001000 + 0x410, r));
    EXPECT_EQ("Unit2", r.unitName);
    EXPECT_EQ("", r.procedureName) << "the last symbol lies before the unit";
    // The only source entry, at 0x100, lies before the start of Unit2 at 0x400, just like the
    // symbols.
    EXPECT_EQ("", r.sourceFileName);
}

TEST(DebugInfoJedy, ALineNumberBeyondAnIntIsUnknown)
{
    JdbgWriter w;
    w.unit(0x100, w.addName("Unit1"));
    w.symbol(0x120, w.addName("Start"));
    w.line(0x120, 50);
    // 2147483664 is above the largest 32-bit int. The lookup still has to succeed and name the
    // procedure, with 0 for both line values.
    w.line(0x140, 0x80000010u);
    QTemporaryDir dir;
    std::ofstream(dir.filePath("lib.jdbg").toStdString(), std::ios::binary) << w.build();
    auto source = TCTDebugInfoSource::Create<TCTDebugInfoJedy>({0, dir.filePath("lib.dll").toStdString()});
    ASSERT_TRUE(source->Valid());
    TCTDebugLookup r;
    ASSERT_TRUE(source->Lookup(0x1000 + 0x144, r));
    EXPECT_EQ("Start", r.procedureName);
    EXPECT_EQ(0, r.lineNumber);
    EXPECT_EQ(0, r.lineOffset);
}

} // namespace
} // namespace crashtrap
