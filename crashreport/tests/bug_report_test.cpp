// The report text: layout of the General part, the call-stack, module and process tables, the
// switched-off sections, the CPU section and the exception identity.

#include "crashreport/core/message_table.h"
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/modules/crash_processes_list.h"
#include "crashreport/report/bug_report.h"
#include "crashreport/report/log_file.h"
#include "crashreport/tests/fake_memory.h"
#include "crashreport/tests/stack_entries.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// The message look-up handed to the report functions, so the expected strings below contain the
// default texts.
std::string text(int n)
{
    return std::string(DefaultMessageText(n));
}

TCrashStackEntry entry(std::uint32_t thread, std::uint8_t flag, std::uint8_t exception, std::uint64_t address,
                       std::string unit, std::string cls, std::string proc, int line, int offset)
{
    return test::StackEntry(thread, flag, exception, address, unit, cls, proc, line, offset);
}

// Three blocks, since a new one begins where the thread or the flag changes: the exception thread
// 42 with two rows, the running thread 43, and thread 42 again with flag 0 as the calling thread.
TCrashStackList twoThreads()
{
    return {entry(42, 1, 1, 0x401A2B, "main.cpp", "Player", "play", 120, 3),
            entry(42, 1, 0, 0x401000, "main.cpp", "", "main", 0, 0),
            entry(43, 1, 0, 0x402000, "update.cpp", "Updater", "run", 55, 0),
            entry(42, 0, 0, 0x403000, "threads.cpp", "Pool", "start", 10, 2)};
}

// Thread 42 is titled [Main] in place of a class; any other thread shows its class with the name
// in brackets.
TThreadTitleInfo threadInfo(std::uint32_t id)
{
    if (id == 42)
        return {true, "Normal", "", true, ""};
    return {true, "Low", "TUpdateThread", false, "updater"};
}

TEST(BugReportTest, CallStackTableHasThreadBlocksSeparatorsAndTitles)
{
    const std::string dashes(69, '-');
    const std::string separator = "|" + std::string(67, '-') + "|\r\n";
    const std::string expected =
        "Call Stack Information:\r\n" + dashes + "\r\n" +
        "|Address         |Module|Unit       |Class  |Procedure/Method|Line  |\r\n" + dashes + "\r\n" +
        "|Exception Thread: ID=42; Priority=Normal; [Main]                   |\r\n" + separator +
        "|0000000000401A2B|Ferlio|main.cpp   |Player |play            |120[3]|\r\n"
        "|0000000000401000|Ferlio|main.cpp   |       |main            |      |\r\n" +
        separator + "|" + std::string(67, ' ') + "|\r\n" +
        "|Running Thread: ID=43; Priority=Low; Class=TUpdateThread (updater) |\r\n" + separator +
        "|0000000000402000|Ferlio|update.cpp |Updater|run             |55[0] |\r\n" + separator +
        "|Calling Thread: ID=42; Priority=Normal; [Main]                     |\r\n" + separator +
        "|0000000000403000|Ferlio|threads.cpp|Pool   |start           |10[2] |\r\n" + dashes + "\r\n\r\n";
    EXPECT_EQ(CallStackToText(twoThreads(), 31, threadInfo, text), expected);
}

TEST(BugReportTest, OneThreadHasNoSeparatorBeforeItsTitleAndLeakTitles)
{
    TCrashStackList list = {entry(7, 1, 1, 0x10, "a.cpp", "", "f", 1, 0)};
    // The leak fields of the first entry replace the thread title of its block.
    list[0].leak = 1;
    list[0].leakType = "Data";
    list[0].leakTotalSize = 64;
    list[0].leakCount = 2;
    const std::string out = CallStackToText(list, 31, nullptr, text);
    EXPECT_NE(out.find("|Memory Leak: Type=Data; Total size=64; Count=2"), std::string::npos) << out;
    // The separator has to follow the title at once: the inner search finds the title's line end,
    // and 2 steps over it.
    EXPECT_EQ(out.find("|---"), out.find("|Memory") + out.substr(out.find("|Memory")).find("\r\n") + 2);
    // The empty Class cell is only as wide as its five-letter header, so six spaces after a bar do
    // not match it.
    EXPECT_EQ(out.find("|      "), std::string::npos) << "no blank row for the first block";
}

TEST(BugReportTest, EachLeakHeadsABlockOfItsOwn)
{
    // Three leaks of two rows each; the first and the third have the same type and size, so
    // merging blocks by these values would lose a title.
    TCrashStackList list;
    for (const auto &[type, size] : {std::pair {"Data", 64u}, {"Widget", 48u}, {"Data", 64u}}) {
        for (int row = 0; row < 2; ++row) {
            list.push_back(entry(7, 1, 0, 0x10 + list.size(), "a.cpp", "", "f", 1, 0));
            // Only the first row of a leak carries the mark that opens a block, while both rows
            // carry its type, size and count.
            list.back().leak = row == 0;
            list.back().leakType = type;
            list.back().leakTotalSize = size;
            list.back().leakCount = 1;
        }
    }
    const std::string out = CallStackToText(list, 31, nullptr, text);
    std::vector<std::string> titles;
    // Collects each title from behind its bar up to the semicolon after the total size, which
    // leaves the count out of the comparison.
    for (std::size_t at = out.find("|Memory Leak: "); at != std::string::npos;
         at = out.find("|Memory Leak: ", at + 1))
        titles.push_back(out.substr(at + 1, out.find(';', out.find("Total", at)) - at - 1));
    const std::vector<std::string> expected = {"Memory Leak: Type=Data; Total size=64",
                                               "Memory Leak: Type=Widget; Total size=48",
                                               "Memory Leak: Type=Data; Total size=64"};
    EXPECT_EQ(titles, expected) << out;
}

TEST(BugReportTest, HiddenItemsKeepNumbersAndEmptyGroupsDisappear)
{
    TGeneralValues values;
    ItemOf(values, TGeneralItem::Address) = "0000000000401A2B";
    ItemOf(values, TGeneralItem::ModuleName) = "Ferlio";
    ItemOf(values, TGeneralItem::Id) = "1A2B";
    // Starts with every item shown and clears single bits. Hiding the address must not renumber
    // its neighbours: 2.2 disappears, but the module name stays 2.3 and the ID 2.7.
    std::uint64_t show = ~0ull;
    show &= ~(1ull << GeneralItemShowBit(TGeneralItem::Address));
    for (int bit = 16; bit <= 20; ++bit)
        show &= ~(1ull << bit); // the whole User group
    const std::string general = BuildGeneralSection(values, show, text, true);
    EXPECT_TRUE(general.starts_with("CrashTrap 7.0.0\r\n\r\nApplication:\r\n")) << general;
    EXPECT_NE(general.find("\r\n  2.3 Module Name   : Ferlio"), std::string::npos) << general;
    EXPECT_NE(general.find("\r\n  2.7 ID            : 1A2B"), std::string::npos) << general;
    EXPECT_EQ(general.find("2.2 Address"), std::string::npos);
    // With all its items hidden, the group must lose its heading too.
    EXPECT_EQ(general.find("User:"), std::string::npos);
    EXPECT_NE(general.find("Active Controls:"), std::string::npos);
    // The last argument removes the Active Controls group even though its show bits are still set.
    EXPECT_EQ(BuildGeneralSection(values, show, text, false).find("Active Controls:"), std::string::npos);
}

TEST(BugReportTest, WithoutTableOptionsEverySectionKeepsItsHeader)
{
    // With no option set the sections have no content, yet each keeps its title, an underline as
    // long as the title with its colon (20 dashes for the modules) and an empty line. A stack is
    // supplied, so its absence is not what empties the report.
    TBugReportInput in;
    in.Text = text;
    in.LogOptions = 0;
    const TCrashStackList stack = twoThreads();
    in.Stack = &stack;
    const std::string report = BuildBugReport(in).Text;
    EXPECT_NE(report.find("Modules Information:\r\n--------------------\r\n\r\n"
                          "Processes Information:\r\n----------------------\r\n\r\n"
                          "Assembler Information:\r\n----------------------\r\n\r\n"
                          "Registers:\r\n----------\r\n\r\n"),
              std::string::npos)
        << report;
}

TEST(BugReportTest, ModulesAndProcessesTables)
{
    TCrashModuleInfo module;
    module.handle = 0x7F0000400000;
    // The bar separates the columns of the table, so one inside a file name has to come out as
    // "?". The name and its directory go to separate columns.
    module.fileName = "/usr/lib/libx|y.so";
    module.size = 4096;
    TCrashProcessInfo process;
    process.processId = 77;
    process.path = "/usr/bin/ferlio";
    process.priorityClass = 0x4000;
    const std::string modules = ModulesToText({&module}, true, text);
    // The columns are 16, 9, 11, 7, 4, 8 and 8 wide; with six inner and two outer bars this makes
    // 71.
    const std::string dashes(71, '-');
    EXPECT_EQ(modules, "Modules Information:\r\n" + dashes + "\r\n" +
                           "|Handle          |Name     |Description|Version|Size|Modified|Path    |\r\n" +
                           dashes +
                           "\r\n|00007F0000400000|libx?y.so|           |       |4096|        |/usr/lib|\r\n" +
                           dashes + "\r\n\r\n");
    const std::string processes = ProcessesToText({process}, true, text);
    // The priority class 0x4000 is shown by its name, and the bare process ID is padded to the
    // width of its column.
    EXPECT_NE(
        processes.find("|77      |ferlio|           |       |0     |Below-Normal|??     |/usr/bin|\r\n"),
        std::string::npos)
        << processes;
}

TEST(BugReportTest, CpuSectionDumpsStackAndCodeOrShowsQuestionMarks)
{
    FakeMemory memory;
    // The first byte of each block differs from its filling, so the dump shows whether it starts
    // exactly at RSP and at RIP.
    std::string stack(128, '\0'), code(256, '\x90');
    stack[0] = 0x11;
    code[0] = 0x41;
    memory.Put(0x7000, stack);
    memory.Put(0x401000, code);
    TCpuRegisters r;
    r.Valid = true;
    r.Rsp = 0x7000;
    r.Rip = 0x401000;
    const std::string cpu = CpuToText(r, memory, true, "Registers", "Stack", "Memory Dump");
    EXPECT_NE(cpu.find("RCX: 0000000000000000   RSP: 0000000000007000\r\n"), std::string::npos) << cpu;
    // The stack is shown as 64-bit values in little-endian order, so the first byte 0x11 ends up
    // as the last digits, while the code beside it is shown byte by byte.
    EXPECT_NE(cpu.find("0000000000007000: 0000000000000011   0000000000401000:  41 90"), std::string::npos)
        << cpu;
    // A dump row ends with its 16 bytes as text: 0x41 is "A", and 0x90 is not printable and
    // becomes a dot.
    EXPECT_NE(cpu.find(" A...............\r\n"), std::string::npos);
    // Registers that were never marked valid show question marks, padded so that the columns keep
    // their places.
    const std::string none = CpuToText({}, memory, true, "Registers", "Stack", "Memory Dump");
    EXPECT_NE(none.find("RAX: ????????           RDI: ????????        \r\n"), std::string::npos) << none;
}

TEST(BugReportTest, IdentityIgnoresAddressesAndLinesButNotOffsets)
{
    TCrashStackList a = twoThreads();
    TCrashStackList b = twoThreads();
    // Moves every address and line, as a rebuild of the program would, while the procedures and
    // the offsets inside them stay the same.
    for (TCrashStackEntry &e : b) {
        e.address += 0x1000;
        e.line += 7;
    }
    EXPECT_EQ(ExceptionIdentity("Ferlio", "Ferlio", "EAccessViolation", a),
              ExceptionIdentity("Ferlio", "Ferlio", "EAccessViolation", b));
    // One offset changed from 3 to 4 in the top row is enough for another identity.
    b[0].lineOffset = 4;
    EXPECT_NE(ExceptionIdentity("Ferlio", "Ferlio", "EAccessViolation", a),
              ExceptionIdentity("Ferlio", "Ferlio", "EAccessViolation", b));
    // The identity has four characters even when there is nothing to compute it from.
    EXPECT_EQ(ExceptionIdentity("", "", "", {}).size(), 4u);
}

TEST(BugReportTest, ReportIsReadBackByTheLogFile)
{
    TBugReportInput in;
    in.Text = text;
    ItemOf(in.General, TGeneralItem::Id) = "BEEF";
    ItemOf(in.General, TGeneralItem::Message) = "Access violation.";
    const TCrashStackList stack = twoThreads();
    in.Stack = &stack;
    in.Threads = threadInfo;
    const std::string report = BuildBugReport(in).Text;
    const std::string dir = ::testing::TempDir() + "bug_report_log";
    std::filesystem::create_directories(dir);
    const std::string name = dir + "/report.elf";
    // A log left by an earlier run would add its own reports to the count checked below.
    std::filesystem::remove(name);
    TLogFile log(name, false);
    log.Add(report, 10);
    ASSERT_EQ(log.Count(), 1);
    // Items are found by their printed number, so the numbering of the General part is also what
    // the log reader depends on.
    EXPECT_EQ(log.ItemValue("2.7", 0), "BEEF");
    EXPECT_NE(log.CallStackText(0).find("Player"), std::string::npos);
}

// Must not be inlined: the listing below needs the function's own code at its own address.
[[gnu::noinline]] int listedFunction(volatile int *p)
{
    return *p + 1;
}

TEST(BugReportTest, AssemblerListingMarksTheExceptionAndNamesTheProcedure)
{
    volatile int value = 1;
    EXPECT_EQ(listedFunction(&value), 2);
    const ProcessMemory memory;
    const auto address = reinterpret_cast<std::uint64_t>(&listedFunction);
    // Names each listed address through the real look-up, which finds this function in the running
    // test program.
    const auto info = [](std::uint64_t a) {
        TCrashStackEntry e;
        GetAddressInfo(a, 0, e, 0, 1);
        return e;
    };
    // The exception address is the function's first instruction, so that row has to carry the
    // marker.
    const std::string listing = AssemblerListing(address, memory, info);
    EXPECT_NE(listing.find(HexAddress(address) + "  "), std::string::npos) << listing;
    EXPECT_NE(listing.find("; <-- EXCEPTION\r\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("listedFunction"), std::string::npos) << listing;
    // The first block must not be preceded by the bare comment line.
    EXPECT_FALSE(listing.starts_with(";\r\n"));
    // Code that cannot be read gives an empty listing, not a partial one.
    EXPECT_EQ(AssemblerListing(0x10, memory, info), "");
    EXPECT_EQ(AssemblerHeader("Assembler Information", ""),
              "Assembler Information:\r\n----------------------");
}

// Only an immediate that points at readable text gets the text as its comment; a memory operand never
// does, nor an immediate pointing at a pointer's own bytes.
TEST(BugReportTest, AssemblerListingQuotesTextOnlyWhereAnImmediatePointsAtIt)
{
    using namespace std::string_literals;
    // The texts need the s suffix to keep their closing zero byte, since a plain literal would be
    // cut there. At 0x4000 the byte 0x80 follows "x" without a lead byte, which is no valid UTF-8
    // and so no text.
    FakeMemory memory;
    memory.Put(0x2000, "Hello, radio\0"s);
    memory.Put(0x4000, "x\x80,4A\x7F\0"s);
    memory.Put(0x5000, std::string(40, 'A') + '\0');
    memory.Put(0x6000, "a\tb \xE4\xB8\xAD\xE6\x96\x87\0"s);
    memory.Put(0x7000, "unfinished"); // runs into unreadable memory
    // BF loads a 32-bit immediate and 48 BF a 64-bit one, lowest byte first, so 00 20 00 00 is
    // 0x2000. 8B 04 25 reads from that address instead, so the number is a memory operand. Of the
    // 40 letters at 0x5000, 32 are quoted and dots follow the closing quote; a tab is shown as a
    // dot.
    const struct {
        const char *name;
        std::string code;
        std::string comment; // empty: none
    } cases[] = {
        {"immediate at text", "\xBF\x00\x20\x00\x00"s, "'Hello, radio'"},
        {"64-bit immediate at text", "\x48\xBF\x00\x20\x00\x00\x00\x00\x00\x00"s, "'Hello, radio'"},
        {"immediate at a pointer's bytes", "\xBF\x00\x40\x00\x00"s, ""},
        {"memory operand at text", "\x8B\x04\x25\x00\x20\x00\x00"s, ""},
        {"text longer than 32", "\xBF\x00\x50\x00\x00"s, "'" + std::string(32, 'A') + "'..."},
        {"tab and UTF-8 text", "\xBF\x00\x60\x00\x00"s, "'a.b \xE4\xB8\xAD\xE6\x96\x87'"},
        {"text without its end", "\xBF\x00\x70\x00\x00"s, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMemory code = memory;
        constexpr std::uint64_t at = 0x10000;
        code.Put(at, c.code + "\x90\x90\x90\x90\xC3"s);
        // The first nop is given as the exception address, which places the instruction under test
        // before it, in the first row of the listing.
        const std::uint64_t nop = at + c.code.size();
        // The empty entry names no procedure, so the only comment possible in that first row is
        // the quoted text.
        const std::string listing =
            AssemblerListing(nop, code, [](std::uint64_t) { return TCrashStackEntry {}; });
        const std::string first = listing.substr(0, listing.find("\r\n"));
        ASSERT_TRUE(first.starts_with(HexAddress(at))) << listing;
        const auto semicolon = first.find("; ");
        if (c.comment.empty())
            EXPECT_EQ(semicolon, std::string::npos) << listing;
        else
            EXPECT_EQ(semicolon == std::string::npos ? "" : first.substr(semicolon + 2), c.comment)
                << listing;
    }
}

} // namespace
} // namespace crashtrap

#include "crashreport/report/report_groups.h"

namespace crashtrap {
namespace {

TEST(ReportGroupsTest, AddedGroupsFollowTheGeneralPartInOrderAndAreReadBack)
{
    TBugReportInput in;
    in.Text = text;
    ItemOf(in.General, TGeneralItem::Id) = "BEEF";
    const TCrashStackList stack = twoThreads();
    in.Stack = &stack;
    TBugReport report = BuildBugReport(in);
    // Each "name=value" line becomes a numbered item of the new group, here 8.1 and 8.2, with the
    // names padded to the longest: "Volume" gets one space to match "Channel".
    AddReportList(report, "Custom Information", {"Channel=Radio One", "Volume=80"});
    AddReportText(report, "Request", "clicked play\r\nthen stop");
    // Searching with the line end in front finds the headings themselves and not the same words
    // inside a line.
    const auto custom = report.Text.find("\r\nCustom Information:\r\n");
    const auto request = report.Text.find("\r\nRequest:\r\n");
    const auto calls = report.Text.find("\r\nCall Stack Information:");
    ASSERT_NE(custom, std::string::npos) << report.Text;
    EXPECT_LT(custom, request);
    EXPECT_LT(request, calls);
    EXPECT_NE(report.Text.find("  8.1 Channel: Radio One\r\n  8.2 Volume : 80\r\n"), std::string::npos)
        << report.Text;
    // General must still be the exact beginning of Text after both groups are added.
    EXPECT_TRUE(report.Text.starts_with(report.General + "\r\n"));

    const std::string dir = ::testing::TempDir() + "report_groups_log";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir + "/r.elf");
    TLogFile log(dir + "/r.elf", false);
    // Tells the log which heading holds the text that ReproduceText returns; it has to match the
    // title given to AddReportText.
    log.ReproduceTitle = "Request";
    log.Add(report.Text, 5);
    // The line break inside the text has to survive writing and reading back.
    EXPECT_EQ(log.ReproduceText(0), "clicked play\r\nthen stop");
    EXPECT_EQ(log.ItemValue("8.1", 0), "Radio One");
}

} // namespace
} // namespace crashtrap
