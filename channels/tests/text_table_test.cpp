#include "channels/table_file.h"
#include "channels/text_table.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"

#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>
#include <zlib.h>

namespace {

using ferlio::TTextTable;

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ferlio::SetAppPathForTesting(root + "/");
        table.SetTableName(path);
    }

    void write(const std::string &bytes) { ASSERT_TRUE(platform::writeFileAtomically(path, bytes)); }
    std::string text() const { return platform::readFile(path).value_or("<missing>"); }
    std::string idp() const { return platform::readFile(root + "/datauser.idp").value_or("<missing>"); }
    std::string idi() const { return platform::readFile(root + "/datauser.idi").value_or("<missing>"); }
    std::string read(int no)
    {
        std::string line;
        table.ReadRecord(no, line);
        return line;
    }
    std::string byId(int id)
    {
        std::string line;
        table.ReadByID(id, line);
        return line;
    }
    static std::vector<int32_t> ints(const std::string &bytes)
    {
        std::vector<int32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    // Moves the file's time away so that its index no longer matches, as a hand edit does.
    void touchBack()
    {
        struct utimbuf times {
            1000000000, 1000000000
        };
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string path = root + "/datauser.dat";
    TTextTable table;
};

TEST_F(TextTableTest, DerivesIndexNamesAndCreatesMissingFiles)
{
    EXPECT_EQ(table.IdpName(), root + "/datauser.idp");
    EXPECT_EQ(table.IdiName(), root + "/datauser.idi");
    TTextTable unnamed;
    EXPECT_FALSE(unnamed.Open());
    EXPECT_FALSE(unnamed.Active());
    ASSERT_TRUE(table.Open());
    EXPECT_EQ(text(), "");
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(idp().size(), 12u);
    EXPECT_EQ(idi(), "");
}

TEST_F(TextTableTest, BuildsIndexFilesByteForByte)
{
    write("100002\tb\r\n100001\tab\r\nno tab\r\n");
    ASSERT_TRUE(table.Open());
    EXPECT_EQ(table.RecordCount(), 3);
    std::vector<int32_t> offsets = ints(idp());
    ASSERT_EQ(offsets.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(offsets.begin(), offsets.begin() + 4),
              (std::vector<int32_t> {0, 10, 21, 29}));
    EXPECT_EQ(ints(idi()), (std::vector<int32_t> {0, 3, 100001, 2, 100002, 1}));
    EXPECT_EQ(read(2), "100001\tab");
    EXPECT_EQ(byId(100002), "100002\tb");
    EXPECT_EQ(table.FindRecordNo(0), 3);
}

TEST_F(TextTableTest, RecordIds)
{
    const std::pair<const char *, int> cases[] = {
        {"12\tx", 12}, {"  7 \tx", 7},        {"-5\tx", -5},
        {"abc\tx", 0}, {"12a\tx", 0},         {"no tab", 0},
        {"\tx", 0},    {"99999999999\tx", 0}, {"2147483647\t", 2147483647},
    };
    for (auto [line, id] : cases)
        EXPECT_EQ(TTextTable::RecordId(line), id) << line;
}

TEST_F(TextTableTest, OutOfRangeNumbersGiveEmptyOrFalse)
{
    write("1\ta\r\n");
    ASSERT_TRUE(table.Open());
    for (int no : {0, -1, 2, 1000}) {
        EXPECT_EQ(read(no), "") << no;
        EXPECT_FALSE(table.UpdateRecord(no, "9\tz")) << no;
        EXPECT_FALSE(table.DeleteRecord(no)) << no;
    }
    EXPECT_FALSE(table.InsertRecord(3, "9\tz"));
    EXPECT_EQ(table.FindRecordNo(5), -1);
    EXPECT_EQ(byId(5), "");
    EXPECT_EQ(text(), "1\ta\r\n");
}

TEST_F(TextTableTest, UpdatesKeepOtherRecordsReadable)
{
    struct Case {
        const char *name;
        int no;
        const char *line;
    };
    const Case cases[] = {
        {"longer", 2, "20\tmuch longer second record"},
        {"shorter", 2, "20\ts"},
        {"equal", 2, "20\tSECOND"},
        {"new id moves up", 1, "35\tfirst"},
        {"new id moves down", 3, "5\tthird"},
        {"last record", 3, "30\tthe last one grows"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        table.Close();
        write("10\tfirst\r\n20\tsecond\r\n30\tthird\r\n");
        ASSERT_TRUE(table.Open());
        std::map<int, std::string> expected = {{1, "10\tfirst"}, {2, "20\tsecond"}, {3, "30\tthird"}};
        ASSERT_TRUE(table.UpdateRecord(c.no, c.line));
        expected[c.no] = c.line;
        for (auto &[no, line] : expected) {
            EXPECT_EQ(read(no), line);
            EXPECT_EQ(table.FindRecordNo(TTextTable::RecordId(line)), no);
        }
        // The index on disk says the same as a rebuild would.
        std::string idpBefore = idp(), idiBefore = idi();
        ASSERT_TRUE(table.RebuildIndex());
        EXPECT_EQ(idp().substr(0, idp().size() - 8), idpBefore.substr(0, idpBefore.size() - 8));
        EXPECT_EQ(idi(), idiBefore);
    }
}

TEST_F(TextTableTest, DeleteAppendAndInsert)
{
    write("1\tone\r\n");
    ASSERT_TRUE(table.Open());
    ASSERT_TRUE(table.DeleteRecord(1));
    EXPECT_EQ(text(), "");
    EXPECT_EQ(idp().size(), 12u);
    EXPECT_EQ(ints(idp())[0], 0);
    EXPECT_EQ(idi(), "");
    ASSERT_TRUE(table.AppendRecord("7\tseven"));
    EXPECT_EQ(ints(idi()), (std::vector<int32_t> {7, 1}));
    ASSERT_TRUE(table.InsertRecord(1, "3\tthree"));
    ASSERT_TRUE(table.InsertRecord(3, "9\tnine")); // one past the end appends
    ASSERT_TRUE(table.InsertRecord(2, "5\tfive"));
    EXPECT_EQ(text(), "3\tthree\r\n5\tfive\r\n7\tseven\r\n9\tnine\r\n");
    EXPECT_EQ(ints(idi()), (std::vector<int32_t> {3, 1, 5, 2, 7, 3, 9, 4}));
    ASSERT_TRUE(table.DeleteRecord(2));
    EXPECT_EQ(text(), "3\tthree\r\n7\tseven\r\n9\tnine\r\n");
    EXPECT_EQ(table.FindRecordNo(9), 3);
    EXPECT_EQ(table.FindRecordNo(5), -1);
}

TEST_F(TextTableTest, NewIdsAreFirstGapAboveFloor)
{
    struct Case {
        const char *table;
        int expected;
    };
    const Case cases[] = {
        {"", 100001},
        {"100001\ta\r\n100002\ta\r\n100005\ta\r\n", 100003},
        {"100001\ta\r\n100002\ta\r\n100003\ta\r\n100004\ta\r\n", 100005},
        // Ids at or below the floor never pull the new id into the system range.
        {"no tab\r\n17\ta\r\n100001\ta\r\n", 100002},
        {"100001\ta\r\n100001\ta\r\n100002\ta\r\n", 100003},
    };
    for (const Case &c : cases) {
        table.Close();
        write(c.table);
        ASSERT_TRUE(table.Open());
        EXPECT_EQ(table.GetNewID(100000), c.expected) << c.table;
    }
}

TEST_F(TextTableTest, HandEditedTableIsNormalisedAndRebuilt)
{
    write("1\ta\r\n2\tb\r\n");
    ASSERT_TRUE(table.Open());
    EXPECT_EQ(table.RecordCount(), 2);
    table.Close();
    const std::pair<const char *, const char *> edits[] = {
        {"1\ta\n2\tb\n3\tc", "1\ta\r\n2\tb\r\n3\tc\r\n"},
        {"1\ta\r2\tb\r3\tc\r", "1\ta\r\n2\tb\r\n3\tc\r\n"},
        {"1\ta\r\n2\tb\n\r3\tc\r\n", "1\ta\r\n2\tb\r\n\r\n3\tc\r\n"},
        {"", ""},
    };
    for (auto [edited, normalised] : edits) {
        write(edited);
        touchBack();
        ASSERT_TRUE(table.Open());
        EXPECT_EQ(byId(3), std::string(normalised).empty() ? "" : "3\tc") << edited;
        EXPECT_EQ(text(), normalised);
        table.Close();
    }
}

TEST_F(TextTableTest, UncheckedTableUsesStaleIndexAsItIs)
{
    write("1\ta\r\n2\tb\r\n");
    ASSERT_TRUE(table.Open());
    ASSERT_EQ(table.RecordCount(), 2);
    table.Close();
    write("2\tb\r\n1\ta\r\n");
    touchBack();
    table.SetNeedCheckIndex(false);
    ASSERT_TRUE(table.Open());
    EXPECT_EQ(byId(1), "2\tb");
    table.SetNeedCheckIndex(true);
    EXPECT_EQ(byId(1), "1\ta");
}

TEST_F(TextTableTest, EditsSameSizeWithinOneClockTickAreStillSeen)
{
    // A file changed by someone else with the same time: a different size still betrays it.
    write("1\ta\r\n");
    ASSERT_TRUE(table.Open());
    ASSERT_EQ(table.RecordCount(), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    table.Close();
    write("1\ta\r\n2\tb\r\n");
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(table.Open());
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(TextTableTest, DamagedIndexesAreRebuilt)
{
    write("1\ta\r\n2\tb\r\n3\tc\r\n");
    ASSERT_TRUE(table.Open());
    ASSERT_EQ(table.RecordCount(), 3);
    table.Close();
    std::string goodIdp = idp(), goodIdi = idi();
    struct Damage {
        const char *name;
        std::string idp;
        std::string idi;
    };
    std::string swapped = goodIdi.substr(8, 8) + goodIdi.substr(0, 8) + goodIdi.substr(16);
    std::string huge = goodIdp;
    int32_t far = 1 << 30;
    std::memcpy(huge.data() + 8, &far, 4);
    const Damage damages[] = {
        {"truncated idp", goodIdp.substr(0, 10), goodIdi},
        {"idp offset beyond the file", huge, goodIdi},
        {"unsorted idi", goodIdp, swapped},
        {"short idi", goodIdp, goodIdi.substr(0, 12)},
        {"idp longer than any index of the text", std::string(4096, '\0') + goodIdp, goodIdi},
    };
    for (const Damage &d : damages) {
        for (bool checked : {true, false}) {
            SCOPED_TRACE(std::string(d.name) + (checked ? " checked" : " trusted"));
            ASSERT_TRUE(platform::writeFileAtomically(root + "/datauser.idp", d.idp));
            ASSERT_TRUE(platform::writeFileAtomically(root + "/datauser.idi", d.idi));
            table.SetNeedCheckIndex(checked);
            ASSERT_TRUE(table.Open());
            EXPECT_EQ(table.RecordCount(), 3);
            EXPECT_EQ(byId(2), "2\tb");
            EXPECT_EQ(read(3), "3\tc");
            table.Close();
            EXPECT_EQ(idi(), goodIdi);
        }
    }
}

// Tables made or edited by other tools, opened without an index: every record can be read, and a
// checked table's text is rewritten clean.
TEST_F(TextTableTest, OddTablesKeepEveryRecord)
{
    struct Case {
        const char *name;
        std::string table;
        bool checkedOnly;
        std::vector<std::string> records;
        std::string textAfter;
    };
    const Case cases[] = {
        {"empty", "", false, {}, ""},
        {"no final line end", "1\ta\r\n2\tb", false, {"1\ta", "2\tb"}, "1\ta\r\n2\tb\r\n"},
        {"one line without line end", "7\tonly", false, {"7\tonly"}, "7\tonly\r\n"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "1\ta\r\n2\tb\r\n",
         true,
         {"1\ta", "2\tb"},
         "1\ta\r\n2\tb\r\n"},
    };
    for (const Case &c : cases) {
        for (bool checked : {true, false}) {
            if (!checked && c.checkedOnly)
                continue;
            SCOPED_TRACE(std::string(c.name) + (checked ? " checked" : " trusted"));
            table.Close();
            std::remove(table.IdpName().c_str());
            std::remove(table.IdiName().c_str());
            write(c.table);
            table.SetNeedCheckIndex(checked);
            ASSERT_TRUE(table.Open());
            ASSERT_EQ(table.RecordCount(), int(c.records.size()));
            for (size_t k = 0; k < c.records.size(); ++k) {
                EXPECT_EQ(read(int(k) + 1), c.records[k]);
                EXPECT_EQ(byId(TTextTable::RecordId(c.records[k])), c.records[k]);
            }
            EXPECT_EQ(text(), c.textAfter);
            ASSERT_TRUE(table.AppendRecord("9\tadded"));
            EXPECT_EQ(byId(9), "9\tadded");
        }
    }
}

TEST_F(TextTableTest, MissingIdiIsRebuiltNotLeftEmpty)
{
    write("1\ta\r\n2\tb\r\n");
    ASSERT_TRUE(table.Open());
    ASSERT_EQ(table.RecordCount(), 2);
    table.Close();
    for (bool checked : {true, false}) {
        std::remove((root + "/datauser.idi").c_str());
        table.SetNeedCheckIndex(checked);
        ASSERT_TRUE(table.Open());
        EXPECT_EQ(byId(2), "2\tb") << checked;
        table.Close();
    }
}

TEST_F(TextTableTest, RefusesLineBreaksInsideRecords)
{
    write("1\ta\r\n");
    ASSERT_TRUE(table.Open());
    EXPECT_FALSE(table.AppendRecord("2\tb\r\n3\tc"));
    EXPECT_FALSE(table.UpdateRecord(1, "1\ta\nb"));
    EXPECT_FALSE(table.InsertRecord(1, "0\t\r"));
    EXPECT_EQ(text(), "1\ta\r\n");
    EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(TextTableTest, DuplicateIdsUpdateTheRightEntry)
{
    write("5\ta\r\n5\tb\r\n5\tc\r\n");
    ASSERT_TRUE(table.Open());
    ASSERT_TRUE(table.UpdateRecord(3, "8\tc"));
    ASSERT_TRUE(table.UpdateRecord(1, "2\ta"));
    EXPECT_EQ(table.FindRecordNo(8), 3);
    EXPECT_EQ(table.FindRecordNo(2), 1);
    EXPECT_EQ(table.FindRecordNo(5), 2);
    std::string indexed = idi();
    ASSERT_TRUE(table.RebuildIndex());
    EXPECT_EQ(idi(), indexed);
}

TEST_F(TextTableTest, TrustedTableKeepsAnyBytesInRecords)
{
    table.SetNeedCheckIndex(false);
    ASSERT_TRUE(table.Open());
    std::string body("1\t\0\r\n\t\xff", 7);
    ASSERT_TRUE(table.AppendRecord(body));
    ASSERT_TRUE(table.AppendRecord("2\tplain"));
    EXPECT_EQ(read(1), body);
    EXPECT_EQ(byId(2), "2\tplain");
}

TEST_F(TextTableTest, InactiveTableFailsEveryOperation)
{
    for (bool checked : {true, false}) {
        table.SetNeedCheckIndex(checked);
        EXPECT_EQ(table.RecordCount(), 0);
        EXPECT_EQ(read(1), "");
        EXPECT_FALSE(table.AppendRecord("1\ta"));
        EXPECT_EQ(table.FindRecordNo(1), -1);
        EXPECT_EQ(table.GetNewID(100000), -1);
        EXPECT_FALSE(table.RebuildIndex());
    }
}

// Random edits against a plain model: after each, every record reads back by number and id; at the
// end the text is the model's and a reopened table reads the same through its stored index. A
// trusted table's records hold any bytes, line breaks included, as enciphered bodies do.
TEST_F(TextTableTest, RandomEditsMatchAModel)
{
    for (bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "checked" : "trusted");
        table.Close();
        write("");
        table.SetNeedCheckIndex(checked);
        ASSERT_TRUE(table.Open());
        std::mt19937 random(12345);
        std::vector<std::string> model;
        auto line = [&](int id) {
            std::string body(random() % 3000, 'x');
            if (!checked)
                for (char &c : body)
                    c = "\r\n\t\0ab"[random() % 6];
            return std::to_string(id) + "\t" + body;
        };
        for (int step = 0; step < 300; ++step) {
            int n = int(model.size());
            int op = int(random() % 4);
            int id = int(random() % 50);
            if (op == 0 || n == 0) {
                std::string l = line(id);
                ASSERT_TRUE(table.AppendRecord(l));
                model.push_back(l);
            } else if (op == 1) {
                int no = int(random() % unsigned(n)) + 1;
                std::string l = line(id);
                ASSERT_TRUE(table.InsertRecord(no, l));
                model.insert(model.begin() + no - 1, l);
            } else if (op == 2) {
                int no = int(random() % unsigned(n)) + 1;
                std::string l = line(id);
                ASSERT_TRUE(table.UpdateRecord(no, l));
                model[size_t(no) - 1] = l;
            } else {
                int no = int(random() % unsigned(n)) + 1;
                ASSERT_TRUE(table.DeleteRecord(no));
                model.erase(model.begin() + no - 1);
            }
            ASSERT_EQ(table.RecordCount(), int(model.size()));
            for (size_t k = 0; k < model.size(); ++k)
                ASSERT_EQ(read(int(k) + 1), model[k]) << "step " << step;
            std::map<int, int> lastNo;
            for (size_t k = 0; k < model.size(); ++k)
                lastNo[TTextTable::RecordId(model[k])] = int(k) + 1;
            for (auto [recordId, no] : lastNo)
                ASSERT_EQ(TTextTable::RecordId(read(table.FindRecordNo(recordId))), recordId);
            ASSERT_EQ(idp().size(), model.size() * 4 + 12);
            ASSERT_EQ(idi().size(), model.size() * 8);
        }
        std::string expected;
        for (const std::string &l : model)
            expected += l + "\r\n";
        EXPECT_EQ(text(), expected);
        table.Close();
        ASSERT_TRUE(table.Open());
        ASSERT_EQ(table.RecordCount(), int(model.size()));
        for (size_t k = 0; k < model.size(); ++k)
            ASSERT_EQ(read(int(k) + 1), model[k]);
    }
}

} // namespace

namespace {

// A disk that is nearly full: files cannot grow beyond the limit while this lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(size_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = {rlim_t(bytes), old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit old_ {};
    sighandler_t oldHandler_ = SIG_DFL;
};

// A disk that fills up half way through a growing update: the table stays as it was.
TEST_F(TextTableTest, FailedGrowingUpdateLeavesTableAsItWas)
{
    write("1\ta\r\n2\tb\r\n3\tc\r\n");
    ASSERT_TRUE(table.Open());
    ASSERT_EQ(table.RecordCount(), 3);
    std::string before = text();
    bool updated = false, inserted = false;
    {
        FileSizeLimit limit(before.size() + 8);
        updated = table.UpdateRecord(1, "1\t" + std::string(100, 'x'));
        inserted = table.InsertRecord(1, "0\t" + std::string(100, 'x'));
    }
    EXPECT_FALSE(updated);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(text(), before);
    EXPECT_EQ(byId(2), "2\tb");
    EXPECT_EQ(read(3), "3\tc");
}

// Normalising needs room for a whole new copy: when writing it fails the table stays as it was and
// the operation fails, rather than leaving a shortened table or an index over LF line ends.
TEST_F(TextTableTest, FailedNormalisationLeavesTableAsItWas)
{
    std::string lfOnly;
    for (int id = 1; id <= 50; ++id)
        lfOnly += std::to_string(id) + "\trecord\n";
    write(lfOnly);
    ASSERT_TRUE(table.Open());
    bool checked = true, read = true;
    {
        FileSizeLimit limit(lfOnly.size() + 10);
        checked = table.CheckIndex();
        std::string line;
        read = table.ReadByID(50, line);
    }
    EXPECT_FALSE(checked);
    EXPECT_FALSE(read);
    EXPECT_EQ(text(), lfOnly);
    EXPECT_EQ(byId(50), "50\trecord");
}

// Bytes that are no text (a garbage file, a binary put in its place) are no table: the file is
// kept as it is, never converted as text, nothing is read from it, and the user is told once.
TEST_F(TextTableTest, ATableThatIsNotTextIsKeptAsItIsAndSaidOnce)
{
    std::string garbage(200000, '\0');
    std::mt19937 random(32);
    for (char &c : garbage)
        c = char(random());
    garbage[100] = '\0';
    write(garbage);
    ferlio::TakeTableFaults();
    ASSERT_TRUE(table.Open());
    EXPECT_FALSE(table.CheckIndex());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_FALSE(table.AppendRecord("100001\tNew"));
    EXPECT_EQ(text(), garbage);
    std::vector<std::string> faults = ferlio::TakeTableFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find(path + " cannot be read"), std::string::npos) << faults[0];
    table.Close();
    ASSERT_TRUE(table.Open());
    EXPECT_FALSE(table.CheckIndex());
    EXPECT_TRUE(ferlio::TakeTableFaults().empty());
}

// A kill at any write of a change leaves the old or the new table, and the index agrees with the
// text: a child process makes the change and is killed at its n-th write to disk, for every n.
TEST_F(TextTableTest, AKillAtAnyWriteLeavesTheOldOrTheNewTable)
{
    std::vector<std::string> before;
    for (int id = 1; id <= 150; ++id)
        before.push_back(std::to_string(id) + "\tChannel " + std::to_string(id) + "\thttp://127.0.0.1:1/" +
                         std::to_string(id));
    std::string fixture;
    for (const std::string &record : before)
        fixture += record + "\r\n";
    struct Change {
        const char *name;
        std::function<bool(TTextTable &)> apply;
        std::function<void(std::vector<std::string> &)> model;
    };
    const std::string longer = "3\tA much longer name than before\thttp://127.0.0.1:1/three/longer";
    const Change changes[] = {
        {"longer", [&](TTextTable &t) { return t.UpdateRecord(3, longer); }, [&](auto &r) { r[2] = longer; }},
        {"shorter", [](TTextTable &t) { return t.UpdateRecord(3, "3\tx"); }, [](auto &r) { r[2] = "3\tx"; }},
        {"same length", [](TTextTable &t) { return t.UpdateRecord(4, "4\tChannel X\thttp://127.0.0.1:1/4"); },
         [](auto &r) { r[3] = "4\tChannel X\thttp://127.0.0.1:1/4"; }},
        {"new id", [](TTextTable &t) { return t.UpdateRecord(5, "5000\tChannel 5\thttp://127.0.0.1:1/5"); },
         [](auto &r) { r[4] = "5000\tChannel 5\thttp://127.0.0.1:1/5"; }},
        {"delete", [](TTextTable &t) { return t.DeleteRecord(2); }, [](auto &r) { r.erase(r.begin() + 1); }},
        {"insert", [](TTextTable &t) { return t.InsertRecord(2, "900\tInserted"); },
         [](auto &r) { r.insert(r.begin() + 1, "900\tInserted"); }},
        {"append", [](TTextTable &t) { return t.AppendRecord("901\tAppended"); },
         [](auto &r) { r.push_back("901\tAppended"); }},
        // Near the end the tail moves in place; above, most of the text is written anew beside it.
        {"longer near the end", [&](TTextTable &t) { return t.UpdateRecord(149, longer); },
         [&](auto &r) { r[148] = longer; }},
        {"shorter near the end", [](TTextTable &t) { return t.UpdateRecord(148, "148\tx"); },
         [](auto &r) { r[147] = "148\tx"; }},
        {"delete near the end", [](TTextTable &t) { return t.DeleteRecord(149); },
         [](auto &r) { r.erase(r.begin() + 148); }},
        {"insert near the end", [](TTextTable &t) { return t.InsertRecord(150, "902\tInserted"); },
         [](auto &r) { r.insert(r.begin() + 149, "902\tInserted"); }},
    };
    auto prepare = [&](bool checked) {
        std::remove(table.IdpName().c_str());
        std::remove(table.IdiName().c_str());
        write(fixture);
        TTextTable fresh;
        fresh.SetTableName(path);
        fresh.SetNeedCheckIndex(checked);
        ASSERT_TRUE(fresh.Open());
        ASSERT_EQ(fresh.RecordCount(), int(before.size()));
    };
    auto change = [&](bool checked, const Change &c) {
        TTextTable t;
        t.SetTableName(path);
        t.SetNeedCheckIndex(checked);
        return t.Open() && c.apply(t);
    };
    for (bool checked : {true, false}) {
        for (const Change &c : changes) {
            SCOPED_TRACE(std::string(c.name) + (checked ? ", checked" : ", trusted"));
            std::vector<std::string> after = before;
            c.model(after);
            prepare(checked);
            int writes = 0;
            ferlio::SetTableWriteHookForTesting([&] { ++writes; });
            ASSERT_TRUE(change(checked, c));
            ferlio::SetTableWriteHookForTesting({});
            ASSERT_GT(writes, 2);
            for (int killAt = 1; killAt <= writes; ++killAt) {
                SCOPED_TRACE("killed at write " + std::to_string(killAt) + " of " + std::to_string(writes));
                prepare(checked);
                pid_t child = fork();
                if (child == 0) {
                    int n = 0;
                    ferlio::SetTableWriteHookForTesting([&] {
                        if (++n == killAt)
                            raise(SIGKILL);
                    });
                    change(checked, c);
                    _exit(0);
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

                TTextTable reopened;
                reopened.SetTableName(path);
                reopened.SetNeedCheckIndex(checked);
                ASSERT_TRUE(reopened.Open());
                std::vector<std::string> found;
                for (int no = 1; no <= reopened.RecordCount(); ++no) {
                    std::string line;
                    reopened.ReadRecord(no, line);
                    found.push_back(line);
                    std::string sameId;
                    reopened.ReadByID(TTextTable::RecordId(line), sameId);
                    EXPECT_EQ(sameId, line);
                }
                EXPECT_TRUE(found == before || found == after) << text();
                EXPECT_FALSE(ferlio::FileExists(reopened.JournalName()));
                EXPECT_FALSE(ferlio::FileExists(reopened.JournalName() + ".kept"));
                EXPECT_TRUE(ferlio::TakeTableFaults().empty());
            }
        }
    }
}

// A journal is taken back only onto the table state it was written for. A damaged one, one of
// another format, or one whose table was put back from a backup or changed since is kept aside
// under a name of its own, the table is left byte for byte as it is, and the user is told once.
TEST_F(TextTableTest, AJournalThatDoesNotFitTheTableIsKeptAsideAndTheTableKept)
{
    std::string fixture;
    for (int id = 1; id <= 150; ++id)
        fixture += std::to_string(id) + "\tChannel " + std::to_string(id) + "\thttp://127.0.0.1:1/" +
                   std::to_string(id) + "\r\n";
    const std::string backup = fixture + "151\tKept by the backup\thttp://127.0.0.1:1/151\r\n";
    // Field n of a journal set to value, its checksum made to match again.
    auto setField = [](std::string bytes, int n, uint64_t value) {
        std::memcpy(bytes.data() + 16 + 8 * n, &value, 8);
        uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + 16), uInt(bytes.size() - 20)));
        std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
        return bytes;
    };
    auto putInPlace = [&](const std::string &bytes) {
        ferlio::TableFile file(path, ferlio::TableFile::Mode::CreateEmpty);
        ASSERT_TRUE(file.writeAt(0, bytes));
    };
    struct Case {
        const char *name;
        std::function<void(std::string &journal)> spoil;
    };
    const Case cases[] = {
        {"an old size of 2^40", [&](std::string &j) { j = setField(j, 0, uint64_t(1) << 40); }},
        {"a start beyond the end", [&](std::string &j) { j = setField(j, 1, uint64_t(1) << 62); }},
        {"an end that wraps", [&](std::string &j) { j = setField(j, 2, ~uint64_t(0)); }},
        {"a length that wraps", [&](std::string &j) { j = setField(j, 4, ~uint64_t(0) - 20); }},
        {"truncated", [](std::string &j) { j.resize(j.size() / 2); }},
        {"a byte changed", [](std::string &j) { j[j.size() - 40] ^= 0x20; }},
        {"the older format", [](std::string &j) { j = "FerlioJournal1\r\n" + j.substr(16); }},
        {"another file's", [&](std::string &j) { j = setField(j, 6, 12345); }},
        {"table put back from a backup", [&](std::string &) { write(backup); }},
        {"table put back in place", [&](std::string &) { putInPlace(backup); }},
        {"table shortened in place",
         [&](std::string &) { putInPlace(fixture.substr(0, fixture.find("\r\n11\t") + 2)); }},
    };
    // Early in the table the new text is written beside the old one; late, the tail moves in place.
    for (int no : {3, 149})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", record " + std::to_string(no));
            std::remove(table.IdpName().c_str());
            std::remove(table.IdiName().c_str());
            std::remove((table.JournalName() + ".kept").c_str());
            write(fixture);
            {
                TTextTable first;
                first.SetTableName(path);
                ASSERT_TRUE(first.Open());
                ASSERT_EQ(first.RecordCount(), 150);
            }
            // A longer record is cut short at its third write: the journal stays, the text half written.
            pid_t child = fork();
            if (child == 0) {
                int n = 0;
                ferlio::SetTableWriteHookForTesting([&] {
                    if (++n == 3)
                        raise(SIGKILL);
                });
                TTextTable t;
                t.SetTableName(path);
                t.Open();
                t.UpdateRecord(no, std::to_string(no) +
                                       "\tA much longer name than before\thttp://127.0.0.1:1/longer");
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
            std::string journal = platform::readFile(table.JournalName()).value_or("");
            ASSERT_FALSE(journal.empty());
            c.spoil(journal);
            ASSERT_TRUE(platform::writeFileAtomically(table.JournalName(), journal));
            const std::string found = text();
            ferlio::TakeTableFaults();

            TTextTable reopened;
            reopened.SetTableName(path);
            ASSERT_TRUE(reopened.Open());
            EXPECT_EQ(text(), found);
            EXPECT_LE(text().size(), backup.size());
            EXPECT_FALSE(ferlio::FileExists(reopened.JournalName()));
            EXPECT_EQ(platform::readFile(reopened.JournalName() + ".kept").value_or("<missing>"), journal);
            std::vector<std::string> faults = ferlio::TakeTableFaults();
            ASSERT_EQ(faults.size(), 1u);
            EXPECT_NE(faults[0].find(path), std::string::npos) << faults[0];
            if (found == backup) {
                std::string line;
                EXPECT_TRUE(reopened.ReadByID(151, line));
                EXPECT_EQ(line, "151\tKept by the backup\thttp://127.0.0.1:1/151");
            }
            reopened.Close();
            ASSERT_TRUE(reopened.Open());
            EXPECT_TRUE(ferlio::TakeTableFaults().empty());
        }
}

// The application folder may be read-only: the table is read through an index built in memory,
// and every change is refused with the text left as it is.
TEST_F(TextTableTest, ReadOnlyFolderReadsThroughAnIndexInMemory)
{
    write("1\ta\r\n2\tb\r\n3\tc\r\n");
    chmod(root.c_str(), 0555);
    pid_t child = fork();
    if (child == 0) {
        // Root ignores folder permissions: the table is read as "nobody".
        bool dropped =
            geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
        TTextTable t;
        t.SetTableName(path);
        std::string line;
        bool read = t.Open() && t.ReadOnly() && t.RecordCount() == 3 && t.ReadByID(2, line) && line == "2\tb";
        bool refused = !t.UpdateRecord(1, "1\tchanged") && !t.AppendRecord("4\td") && !t.DeleteRecord(1);
        _exit(dropped && read && refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(root.c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text(), "1\ta\r\n2\tb\r\n3\tc\r\n");
    EXPECT_FALSE(ferlio::FileExists(root + "/datauser.idp"));
}

} // namespace
