// The channel table on 100,000 generated channels (system table, enciphered like data.dat, and a
// plain user table) against the same records in SQLite, and a 10,000-node group file loaded into
// the tree model. Prints each pair's ratio and the memory an open table holds. One edit of a
// channel early in a 300,000-record user table (the whole tail moves) is timed against the same
// update in SQLite, both synced to disk, and against the same edit made without the journal.

#include "channels/channel_tree.h"
#include "channels/radio_table.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>
#include <sqlite3.h>

namespace {

constexpr int kRecords = 100000;
constexpr int kGroupNodes = 10000;
constexpr int kEditRecords = 300000;

struct Fixture {
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString() + "/";
    std::string systemTable = folder + "data.dat";
    std::string userTable = folder + "datauser.dat";
    std::string database = folder + "channels.sqlite";
    std::string groupFile = folder + "group.dat";

    Fixture()
    {
        ferlio::SetAppPathForTesting(folder);
        ferlio::TRadioTable system;
        system.SetTableName(systemTable);
        system.SetEncry(true);
        ferlio::TRadioTable user;
        user.SetTableName(userTable);
        // The tables are written whole and indexed at their first open, as a package ships them.
        std::string systemText, userText;
        sqlite3 *db = nullptr;
        sqlite3_open(database.c_str(), &db);
        sqlite3_exec(
            db,
            "CREATE TABLE channels(id INTEGER PRIMARY KEY, name, genre, country, state, city, language, "
            "format, validity, speed, frequency, proxy, homepage, schedule, url); BEGIN",
            nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO channels VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr);
        for (int id = 1; id <= kRecords; ++id) {
            fill(user, id);
            std::vector<std::string> fields = {
                user.VRadioName, user.VGenre,    user.VCountry,  user.VState,    user.VCity,
                user.VLanguage,  user.VFormat,   user.VValidity, user.VSpeed,    user.VFrequency,
                user.VProxy,     user.VHomepage, user.VSchedule, user.VStreamURL};
            systemText += ferlio::EncipherRecord(user.BuildRecord()) + "\r\n";
            userText += user.BuildRecord() + "\r\n";
            sqlite3_bind_int(insert, 1, id);
            for (size_t i = 0; i < fields.size(); ++i)
                sqlite3_bind_text(insert, int(i) + 2, fields[i].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        platform::writeFileAtomically(systemTable, systemText);
        platform::writeFileAtomically(userTable, userText);
        system.Open();
        user.Open();
        system.RecordCount();
        user.RecordCount();

        std::string group = "1/-1/-101/Big\r\n";
        for (int i = 1; i <= kGroupNodes; ++i)
            group += (i % 100 == 1 ? "\t1/-1/-1/Sub " : "\t\t0/-1/" + std::to_string(i) + "/Channel ") +
                     std::to_string(i) + "\r\n";
        platform::writeFileAtomically(groupFile, group);
    }

    static void fill(ferlio::TRadioTable &t, int id)
    {
        t.ClearFields();
        t.VID = std::to_string(id);
        t.VRadioName = "Station " + std::to_string(id);
        t.VGenre = "Pop";
        t.VCountry = "Country";
        t.VCity = "City " + std::to_string(id % 500);
        t.VLanguage = "English";
        t.VFormat = "2";
        t.VValidity = "3";
        t.VSpeed = "128K";
        t.VHomepage = "http://example.org/" + std::to_string(id);
        t.VStreamURL = "mms://stream.example.org/" + std::to_string(id) + "||http://backup.example.org/" +
                       std::to_string(id);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// A user table of 300,000 channels and the same rows in SQLite, for timing one edit.
struct EditFixture {
    QTemporaryDir dir;
    std::string userTable = dir.path().toStdString() + "/datauser.dat";
    std::string database = dir.path().toStdString() + "/edit.sqlite";

    EditFixture()
    {
        ferlio::TRadioTable user;
        user.SetTableName(userTable);
        std::string text;
        sqlite3 *db = nullptr;
        sqlite3_open(database.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE channels(id INTEGER PRIMARY KEY, record); BEGIN", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO channels VALUES(?,?)", -1, &insert, nullptr);
        for (int id = 100001; id <= 100000 + kEditRecords; ++id) {
            Fixture::fill(user, id);
            std::string record = user.BuildRecord();
            text += record + "\r\n";
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_text(insert, 2, record.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        platform::writeFileAtomically(userTable, text);
        user.Open();
        user.RecordCount();
    }
};

EditFixture &editFixture()
{
    static EditFixture f;
    return f;
}

// The channel editor's change of one channel's location, alternately longer and shorter.
std::string editedRecord(int id, bool longer)
{
    return std::to_string(id) + "\tStation " + std::to_string(id) + "\t\t\t\t\t\t2\t\t\t\t\t\t\t" +
           (longer ? "http://stream.example.org/a/longer/location" : "http://stream.example.org/a");
}

std::vector<int> randomIds()
{
    std::mt19937 random(7);
    std::vector<int> ids(4096);
    for (int &id : ids)
        id = int(random() % kRecords) + 1;
    return ids;
}

void BM_Table_OpenSystem(benchmark::State &state)
{
    ferlio::TRadioTable table;
    table.SetTableName(fixture().systemTable);
    table.SetEncry(true);
    for (auto _ : state) {
        table.Open();
        benchmark::DoNotOptimize(table.RecordCount());
        table.Close();
    }
}
BENCHMARK(BM_Table_OpenSystem)->Unit(benchmark::kMillisecond);

void BM_Table_OpenUserChecked(benchmark::State &state)
{
    ferlio::TRadioTable table;
    table.SetTableName(fixture().userTable);
    for (auto _ : state) {
        table.Open();
        benchmark::DoNotOptimize(table.RecordCount());
        table.Close();
    }
}
BENCHMARK(BM_Table_OpenUserChecked)->Unit(benchmark::kMillisecond);

void BM_Sqlite_Open(benchmark::State &state)
{
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(fixture().database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *count = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM channels WHERE id = 1", -1, &count, nullptr);
        sqlite3_step(count);
        sqlite3_finalize(count);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_Sqlite_Open)->Unit(benchmark::kMillisecond);

void BM_Table_LoadById(benchmark::State &state)
{
    ferlio::TRadioTable table;
    table.SetTableName(fixture().systemTable);
    table.SetEncry(true);
    table.Open();
    std::vector<int> ids = randomIds();
    size_t i = 0;
    for (auto _ : state) {
        table.LoadByID(ids[i++ % ids.size()]);
        benchmark::DoNotOptimize(table.VStreamURL.data());
    }
    state.counters["index_bytes"] = double(table.IndexMemoryBytes());
}
BENCHMARK(BM_Table_LoadById)->Unit(benchmark::kMicrosecond);

void BM_Table_ReadByIdRaw(benchmark::State &state)
{
    ferlio::TRadioTable table;
    table.SetTableName(fixture().userTable);
    table.Open();
    std::vector<int> ids = randomIds();
    size_t i = 0;
    std::string line;
    for (auto _ : state) {
        table.ReadByID(ids[i++ % ids.size()], line);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_Table_ReadByIdRaw)->Unit(benchmark::kMicrosecond);

void BM_Sqlite_ReadById(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(fixture().database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM channels WHERE id = ?", -1, &select, nullptr);
    std::vector<int> ids = randomIds();
    size_t i = 0;
    std::string fields;
    for (auto _ : state) {
        sqlite3_bind_int(select, 1, ids[i++ % ids.size()]);
        if (sqlite3_step(select) == SQLITE_ROW) {
            fields.clear();
            for (int c = 1; c < 15; ++c)
                fields += reinterpret_cast<const char *>(sqlite3_column_text(select, c));
        }
        sqlite3_reset(select);
        benchmark::DoNotOptimize(fields.data());
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_ReadById)->Unit(benchmark::kMicrosecond);

void BM_Table_FindName(benchmark::State &state)
{
    ferlio::TRadioTable table;
    table.SetTableName(fixture().userTable);
    table.Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.FindName("STATION 99999", 0));
}
BENCHMARK(BM_Table_FindName)->Unit(benchmark::kMillisecond);

void BM_Sqlite_FindName(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(fixture().database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM channels WHERE name LIKE '%' || ? || '%' LIMIT 1", -1, &select,
                       nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(select, 1, "STATION 99999", -1, SQLITE_STATIC);
        benchmark::DoNotOptimize(sqlite3_step(select));
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_FindName)->Unit(benchmark::kMillisecond);

void BM_Tree_LoadGroupOf10000(benchmark::State &state)
{
    ferlio::TRadioTreeView view;
    view.resize(300, 400);
    view.show();
    for (auto _ : state) {
        view.LoadTopLevel({"1/-1/-101/Big=group.dat"});
        view.LoadSubtreeFromFile(fixture().groupFile, view.Model().Top(0));
        view.expand(view.Model().indexOf(view.Model().Top(0)));
        benchmark::DoNotOptimize(view.Model().Top(0)->children.size());
    }
    state.counters["nodes"] = double(view.Model().Count());
}
BENCHMARK(BM_Tree_LoadGroupOf10000)->Unit(benchmark::kMillisecond);

void editOneOf300000(benchmark::State &state, bool journaled)
{
    ferlio::TRadioTable table;
    table.SetTableName(editFixture().userTable);
    table.Open();
    constexpr int id = 100000 + 1000;
    bool longer = true;
    ferlio::TTextTable::SetJournalingForBenchmark(journaled);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.UpdateByID(id, editedRecord(id, longer)));
        longer = !longer;
    }
    ferlio::TTextTable::SetJournalingForBenchmark(true);
}

void BM_Table_EditOneOf300000(benchmark::State &state)
{
    editOneOf300000(state, true);
}
BENCHMARK(BM_Table_EditOneOf300000)->Unit(benchmark::kMillisecond);

// The same edit without the journal that makes it safe from a kill, and without its syncs.
void BM_Table_EditOneOf300000Unjournaled(benchmark::State &state)
{
    editOneOf300000(state, false);
}
BENCHMARK(BM_Table_EditOneOf300000Unjournaled)->Unit(benchmark::kMillisecond);

void BM_Sqlite_EditOneOf300000(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(editFixture().database.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE channels SET record = ? WHERE id = ?", -1, &update, nullptr);
    constexpr int id = 100000 + 1000;
    bool longer = true;
    for (auto _ : state) {
        std::string record = editedRecord(id, longer);
        sqlite3_bind_text(update, 1, record.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(update, 2, id);
        benchmark::DoNotOptimize(sqlite3_step(update));
        sqlite3_reset(update);
        longer = !longer;
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_EditOneOf300000)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios printed at the end: the median when the
// runs are repeated, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            bool repeated = run.repetitions > 1;
            if (repeated ? run.aggregate_name != "median" : run.run_type != Run::RT_Iteration)
                continue;
            seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char *ours, const char *theirs) {
        if (reporter.seconds.count(ours) && reporter.seconds.count(theirs))
            std::printf("%-26s / %-20s = %.2f\n", ours, theirs,
                        reporter.seconds[ours] / reporter.seconds[theirs]);
    };
    ratio("BM_Table_OpenSystem", "BM_Sqlite_Open");
    ratio("BM_Table_LoadById", "BM_Sqlite_ReadById");
    ratio("BM_Table_ReadByIdRaw", "BM_Sqlite_ReadById");
    ratio("BM_Table_FindName", "BM_Sqlite_FindName");
    ratio("BM_Table_EditOneOf300000", "BM_Sqlite_EditOneOf300000");
    ratio("BM_Table_EditOneOf300000", "BM_Table_EditOneOf300000Unjournaled");
    auto target = [&](const char *name, const char *what, double limitMs) {
        if (reporter.seconds.count(name))
            std::printf("%-44s %8.3f ms (target under %.0f ms)\n", what, reporter.seconds[name] * 1e3,
                        limitMs);
    };
    target("BM_Table_OpenSystem", "open a valid 100,000-record table", 10);
    target("BM_Tree_LoadGroupOf10000", "load a group file of 10,000 nodes", 50);
    ferlio::TRadioTable table;
    table.SetTableName(fixture().systemTable);
    table.SetEncry(true);
    table.Open();
    std::printf("open %d-record table holds %zu bytes of index in memory\n", table.RecordCount(),
                table.IndexMemoryBytes());
    return 0;
}
