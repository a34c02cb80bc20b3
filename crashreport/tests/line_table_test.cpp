// The embedded line table: every record form, the version differences of the layout and the names,
// and damaged tables.
#include "crashreport/codec/base64.h"
#include "crashreport/codec/tea_cipher.h"
#include "crashreport/stack/crash_stack.h"
#include "crashreport/stack/line_table.h"
#include "crashreport/tests/fake_memory.h"
#include "crashreport/tests/line_table_writer.h"

#include <gtest/gtest.h>

using namespace crashtrap;
using crashtrap::test::TableWriter;

namespace {

// Module base added to each offset, since the lookup takes full addresses; it is far above 32
// bits, so a shortened address would miss.
constexpr std::uint64_t kHandle = 0x555500000000;

// Keeps the lookup's answer beside the entry, because the entry means something only when ok is
// true.
struct Found {
    bool ok;
    TCrashStackEntry entry;
};

// Looks up one offset in a table held in memory. The module keeps a pointer to data, so the string
// must live until the call returns; a temporary argument does.
Found look(const std::string &data, std::uint16_t version, std::uint64_t offset,
           const std::string &password = {}, const MemoryReader *code = nullptr)
{
    LineTableModule module {&data, version, password, kHandle, code};
    Found found {false, {}};
    found.ok = LookUpLineTable(module, kHandle + offset, found.entry);
    return found;
}

} // namespace

TEST(LineTableTest, EveryRecordFormAcrossTheLayoutVersions)
{
    struct Case {
        std::uint64_t offset;
        bool ok;
        const char *className, *procedure;
        int line, lineOffset;
    } cases[] = {
        {0x1000, false, "", "", 0, 0}, // before the first record
        {0x1001, true, "TForm1", "Create", 11, 0},
        {0x1010, true, "TForm1", "Create", 11, 0},
        {0x1011, true, "TForm1", "Create", 13, 2},
        {0x1075, true, "TForm1", "Destroy", 16, 0}, // a leading "." keeps the class
        {0x1089, true, "TForm1", "Destroy", 21, 5},
        {0x10FF, true, "TForm1", "Destroy", 21, 5}, // the last record reaches the unit's end
        {0x1100, false, "", "", 0, 0},
        {0x0FFF, false, "", "", 0, 0},
    };
    // 404 has no leading block in the table while 405, 422 and 499 have one, so both edges of that
    // range are read.
    for (std::uint16_t version : {404, 405, 422, 499}) {
        const TableWriter writer {version, ""};
        const std::string data = writer.standard();
        for (const Case &c : cases) {
            const Found f = look(data, version, c.offset);
            EXPECT_EQ(c.ok, f.ok) << version << " " << c.offset;
            if (!c.ok || !f.ok)
                continue;
            EXPECT_EQ(4, f.entry.kind);
            EXPECT_EQ("Main.pas", f.entry.unitName);
            EXPECT_EQ(c.className, f.entry.className);
            EXPECT_EQ(c.procedure, f.entry.procedureName);
            EXPECT_EQ(c.line, f.entry.line) << version << " " << c.offset;
            EXPECT_EQ(c.lineOffset, f.entry.lineOffset);
        }
    }
}

TEST(LineTableTest, EscapedStepsFromVersion423)
{
    const TableWriter writer {423, ""};
    const std::string data = writer.table({writer.unit(
        "Big.pas", 100, 0, 0x10000, writer.record(1, 1, 1, "Run") + writer.record(4, 1000, 5000))});
    const Found f = look(data, 423, 5001);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(1101, f.entry.line);
    EXPECT_EQ(1000, f.entry.lineOffset);
    EXPECT_EQ(101, look(data, 423, 5000).entry.line);
}

TEST(LineTableTest, EncipheredNamesNeedThePassword)
{
    const TableWriter writer {500, "secret"};
    const std::string data = writer.standard("Main");
    Found f = look(data, 500, 0x1011, "secret");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ("Main.pas", f.entry.unitName) << "a unit name without extension gets one";
    EXPECT_EQ("TForm1", f.entry.className);
    EXPECT_EQ("Create", f.entry.procedureName);

    // Without the password the lookup still succeeds and the line is right, as only names are
    // enciphered. The class stays empty because the dot between class and procedure can't be seen
    // in enciphered text.
    f = look(data, 500, 0x1011);
    ASSERT_TRUE(f.ok);
    std::string stored = "Main";
    // EncryptBuffer takes no password of its own, so it has to be set just before.
    SetEncryptionPassword("secret");
    EncryptBuffer(stored.data(), stored.data(), stored.size());
    EXPECT_EQ("?p" + EncodeBase64(stored), f.entry.unitName);
    EXPECT_EQ("", f.entry.className);
    EXPECT_EQ('?', f.entry.procedureName[0]);
    EXPECT_EQ(13, f.entry.line);
}

TEST(LineTableTest, ContinuedNamesFromVersion502)
{
    const TableWriter writer {502, "pw"};
    // The byte 1 is a form 1 record with both steps at 1 and a name. The name comes in two parts,
    // the first marked as continued, and the parts become class and procedure with no dot stored
    // between them.
    const std::string records =
        std::string("\x01", 1) + writer.namePart("TForm1", true) + writer.name("Create");
    const std::string data = writer.table({writer.unit("Main.pas", 1, 0, 0x10, records)});
    const Found f = look(data, 502, 5, "pw");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ("TForm1", f.entry.className);
    EXPECT_EQ("Create", f.entry.procedureName);
}

TEST(LineTableTest, ProcedureWithoutFrameSetUpCountsFromTheLineBefore)
{
    const TableWriter writer {404, ""};
    const std::string data = writer.standard();
    struct Case {
        std::string code;
        int lineOffset;
    } cases[] = {
        {std::string("\x55\x48\x89\xE5", 4), 2},
        {std::string("\x55\x8B\xEC\x90", 4), 2},
        {std::string("\xF3\x0F\x1E\xFA\x55\x48\x89\xE5", 8), 2},
        {std::string("\x53\x90\x90\x90", 4), 2},
        {std::string("\x48\x83\xEC\x08", 4), 3},
    };
    for (const Case &c : cases) {
        FakeMemory code;
        // The bytes go where the first record puts the start of Create; the filler behind them
        // lets a longer read succeed.
        code.Put(kHandle + 0x1001, c.code + std::string(16, '\x90'));
        EXPECT_EQ(c.lineOffset, look(data, 404, 0x1011, "", &code).entry.lineOffset);
    }
}

TEST(LineTableTest, DamagedTablesAreNoTable)
{
    const TableWriter writer {404, ""};
    const std::string data = writer.standard();
    // Cuts the table at each length in turn. The results don't matter, only that every call
    // returns.
    for (std::size_t cut = 0; cut < data.size(); ++cut)
        look(data.substr(0, cut), 404, 0x1011); // no read past the data (checked under sanitizers too)
    std::string huge = writer.table({writer.unit("Main.pas", 1, 0x2000, 0x10, writer.record(0, 1, 1))});
    // Count, name length and name take 4 + 1 + 8 bytes and three unit fields 12 more, so these two
    // writes hit the lowest and highest byte of the record size and make it 0x7F0000FF.
    huge[4 + 1 + 8 + 12] = '\xFF'; // the next-unit offset points far past the data
    huge[4 + 1 + 8 + 15] = '\x7F';
    EXPECT_FALSE(look(huge, 404, 0x2001).ok);
    std::string manyUnits = data;
    // The count becomes 65535 with two units stored. An address in a stored unit is still found,
    // and one in neither must end the walk at the data's end.
    manyUnits[0] = '\xFF'; // more units counted than stored
    manyUnits[1] = '\xFF';
    EXPECT_TRUE(look(manyUnits, 404, 0x1011).ok);
    EXPECT_FALSE(look(manyUnits, 404, 0x3000).ok);
}
