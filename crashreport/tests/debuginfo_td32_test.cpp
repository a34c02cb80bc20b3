// TD32 debug data, built byte by byte: directory, module, symbols, source lines, names, name
// cleaning, damaged data, and the chooser's order.
#include "crashreport/debuginfo/debug_info_chooser.h"
#include "crashreport/debuginfo/debug_info_map.h"
#include "crashreport/debuginfo/debug_info_td32.h"
#include "debug_data_writers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace crashtrap {
namespace {

using testing::Td32Writer;

// Checks the TD32 scanner on data built by Td32Writer, then the source and the chooser on the same
// data written to a file. sample() has one module from 0x100 to 0x2FF, one procedure from 0x120 to
// 0x15F and three line entries, so the expected answers can be worked out by hand. The damage
// cases each alter one field or add one bad record, and the scanner has to reject the data as a
// whole.
Td32Writer sample()
{
    Td32Writer w;
    const uint32_t unit = w.addName("Unit1");
    const uint32_t click = w.addName("@Unit1@TForm1@Button1Click$qqrp14System@TObject");
    const uint32_t source = w.addName("Unit1.cpp");
    w.module(unit, 0x100, 0x200);
    w.proc({0x120, 0x40, click});
    // The end is inclusive, so 0x2FF matches a module of size 0x200 that starts at 0x100.
    w.lines({source, 0x100, 0x2FF, {{0x120, 30}, {0x128, 31}, {0x140, 35}}});
    return w;
}

TEST(TD32Info, LooksUpModuleProcedureAndLine)
{
    TCTTD32InfoScanner scanner(sample().build());
    ASSERT_TRUE(scanner.IsValid());
    std::string unit, proc, source;
    uint32_t start = 0;
    int line = 0;
    ASSERT_TRUE(scanner.ModuleNameFromAddr(0x12C, unit));
    EXPECT_EQ("Unit1", unit);
    // Uses the unit found just before, because the procedure name is shortened by that prefix.
    ASSERT_TRUE(scanner.ProcNameFromAddr(0x12C, unit, proc, start));
    EXPECT_EQ("TForm1.Button1Click", proc);
    ASSERT_TRUE(scanner.LineNumberFromAddr(0x12C, line, source));
    EXPECT_EQ(31, line);
    EXPECT_EQ("Unit1.cpp", source);
    ASSERT_TRUE(scanner.LineNumberFromAddr(0x128, line, source));
    EXPECT_EQ(31, line) << "the entry with exactly that offset";
    // 0x300 is the first address past the module.
    EXPECT_FALSE(scanner.ModuleNameFromAddr(0x300, unit));
}

TEST(TD32Info, CleansProcedureNames)
{
    // The text from "$" on is dropped. The unit prefix goes only if it matches, ignoring case, so
    // "Other" stays. A trailing "@" disappears, and "@@" becomes a dot followed by "@".
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"@Unit1@TForm1@Button1Click$qqrp14System@TObject", "Unit1", "TForm1.Button1Click"},
        {"@Unit1@Helper$qqrv", "unit1", "Helper"},
        {"@Other@Run@$qqrv", "Unit1", "Other.Run"},
        {"@Unit1@TList@@Create", "Unit1", "TList.@Create"},
        {"PlainName", "Unit1", "PlainName"},
    };
    for (const auto &[raw, unit, clean] : cases)
        EXPECT_EQ(clean, TCTTD32InfoScanner::CleanProcName(raw, unit)) << raw;
}

TEST(TD32Info, DamagedDataIsInvalid)
{
    Td32Writer badEntry = sample();
    badEntry.entrySize = 16;
    Td32Writer zeroRecord = sample();
    // A length of 0 does not even cover the type word, and a reader that advanced by it would make
    // no progress. The explicit count keeps the leading zero bytes in the string.
    zeroRecord.extraSymbols = std::string("\0\0\x05\x02", 4) + std::string(8, '\0');
    Td32Writer overlong = sample();
    // Announces 0xF0 bytes, but only the two of the type follow before the subsection ends.
    overlong.extraSymbols = std::string("\xF0\x00\x05\x02", 4);
    std::string directoryPastEnd = sample().build();
    // The directory would start exactly at the end, with no room for its header.
    testing::setDword(directoryPastEnd, 4, static_cast<uint32_t>(directoryPastEnd.size()));
    std::string noStart = sample().build();
    noStart[0] = 'X';
    std::string distance = sample().build();
    // The last dword is the distance back to the start signature, here larger than the data.
    testing::setDword(distance, distance.size() - 4, 0xFFFFFF);
    const std::pair<const char *, std::string> cases[] = {
        {"entry size 16", badEntry.build()},
        {"record of length 0", zeroRecord.build()},
        {"record past its subsection", overlong.build()},
        {"directory past the end", directoryPastEnd},
        {"no signature at the start", noStart},
        {"distance beyond the data", distance},
        {"empty", ""},
    };
    for (const auto &[what, data] : cases)
        EXPECT_FALSE(TCTTD32InfoScanner(data).IsValid()) << what;
}

TEST(DebugInfoChooser, PrefersTheMapFileOverTds)
{
    QTemporaryDir dir;
    std::ofstream(dir.filePath("app.tds").toStdString(), std::ios::binary) << sample().build();
    TCTModuleRef module {0x400000, dir.filePath("app.exe").toStdString()};
    std::unique_ptr<TCTDebugInfoSource> source;
    ASSERT_TRUE(ChooseDebugInfoSource(module, source));
    ASSERT_NE(nullptr, dynamic_cast<TCTDebugInfoTD32 *>(source.get()));
    TCTDebugLookup r;
    ASSERT_TRUE(source->Lookup(0x400000 + 0x1000 + 0x140, r));
    EXPECT_EQ("TForm1.Button1Click", r.procedureName);
    EXPECT_EQ(35, r.lineNumber);
    EXPECT_EQ(5, r.lineOffset);

    // The .tds file stays in place, so both candidates exist. The map has a single segment and
    // neither symbols nor lines, yet it has to win.
    std::ofstream(dir.filePath("app.map").toStdString(), std::ios::binary)
        << "Detailed map of segments\r\n 0001:00000000 00001000 C=CODE S=.text G=(none) M=App ACBP=A9\r\n";
    // A fresh pointer is needed, because the chooser does not replace a source that is already
    // set.
    std::unique_ptr<TCTDebugInfoSource> second;
    ASSERT_TRUE(ChooseDebugInfoSource(module, second));
    EXPECT_NE(nullptr, dynamic_cast<TCTDebugInfoMap *>(second.get()));
}

} // namespace
} // namespace crashtrap
