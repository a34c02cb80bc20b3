#pragma once

// TTextTable: a table of records in a text file, one record per CR LF line, identified by the
// integer before the line's first TAB (0 when there is none or it is not a number). Two index files
// beside it give access by record number (".idp": int32 end offsets after a leading 0, then the
// text file's last-write FILETIME) and by id (".idi": sorted (id, record number) int32 pairs).
//
// Records are bytes: offsets are byte offsets and a record may hold any byte value, except that a
// table whose index is checked against its text (NeedCheckIndex) refuses records holding CR or LF,
// which would split them at the next rebuild. Records are numbered from 1.
//
// While Active the table holds both indexes in memory (12 bytes per record) and writes every change
// through to the index files. Every change of the text is journaled first in a ".jnl" file beside it
// that names the text as it is (file identity and size): a change in place keeps there the bytes it
// will overwrite; a change that would move most of the text writes the new text beside it instead,
// which takes the table's place by one rename. The journal is removed once the text and its index
// are on disk. A journal found at open means the change was cut short: the text is put back as it
// was (or, past the rename, kept whole) and indexed anew. So a kill at any moment leaves the old or
// the new table. A journal that does not fit the text found (damaged, or the table was replaced or
// changed since) is kept aside as ".jnl.kept", the table is left as it is, and the user is told.
// Where the index files cannot be written (a read-only folder) the index is built in memory and the
// table can be read but not changed. Every operation first checks the index (see CheckIndex) and
// reports failure as false, -1 or an empty text, with a log line where something on disk is wrong;
// nothing throws. The text file is always changed before its index. Main thread only; callers open a
// table for one action and close it again.

#include "channels/table_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferlio {

class TTextTable {
public:
    TTextTable();
    virtual ~TTextTable();
    TTextTable(const TTextTable &) = delete;
    TTextTable &operator=(const TTextTable &) = delete;

    bool Active() const { return active_; }
    // Returns false when the table cannot be opened (no name, files not creatable).
    bool SetActive(bool value);
    bool Open() { return SetActive(true); }
    void Close() { SetActive(false); }

    const std::string &TableName() const { return tableName_; }
    // Closes an open table when the name changes; the index files are named after it with the
    // extension replaced by ".idp" and ".idi".
    virtual void SetTableName(const std::string &name);
    const std::string &IdpName() const { return idpName_; }
    const std::string &IdiName() const { return idiName_; }
    const std::string &JournalName() const { return journalName_; }
    // The open table's index lives in memory only, and the table refuses every change.
    bool ReadOnly() const { return memoryIndex_; }

    bool NeedCheckIndex() const { return needCheckIndex_; }
    void SetNeedCheckIndex(bool value) { needCheckIndex_ = value; }

    int GetRecordCount();
    int RecordCount() { return GetRecordCount(); }

    // The record without its CR LF; false and an empty text outside 1..RecordCount or on failure.
    bool ReadRecord(int no, std::string &line);
    bool ReadByID(int id, std::string &line);
    bool UpdateRecord(int no, std::string_view line);
    bool UpdateByID(int id, std::string_view line);
    bool DeleteRecord(int no);
    bool AppendRecord(std::string_view line);
    // Accepts 1..RecordCount + 1; the last appends.
    bool InsertRecord(int no, std::string_view line);
    // -1 when absent or when the index check fails.
    int FindRecordNo(int id);
    // The first free id above floor; -1 when the index check fails.
    int GetNewID(int floor);

    // With NeedCheckIndex: the index is current when its stored time equals the text file's
    // last-write time, its last offset equals the file's size and its contents are consistent;
    // otherwise the text file's line ends are normalised to CR LF (and a file that is not UTF-8 is
    // converted from the legacy code page) and the index is rebuilt. Without NeedCheckIndex the index
    // is trusted as long as its contents are consistent; a damaged one is rebuilt without touching
    // the text file.
    bool CheckIndex();
    bool RebuildIndex();

    // The id of a record text: the trimmed decimal before the first TAB, else 0.
    static int RecordId(std::string_view line);

    // Bytes held by the open table's in-memory index.
    size_t IndexMemoryBytes() const;

    // Off, changes are made without a journal and without the syncs it needs, as the benchmark that
    // weighs the journal's cost does. The program never turns it off.
    static void SetJournalingForBenchmark(bool on);

protected:
    // The iconv name used to convert a user-edited text file that is not valid UTF-8.
    void SetLegacyCodePage(const char *name) { legacyCodePage_ = name; }
    // Whether the CR LF at crlf ends the record that starts at lineStart; an enciphered table
    // says no when the CR LF lies inside cipher bytes.
    virtual bool IsRecordEnd(std::string_view text, size_t lineStart, size_t crlf) const;

private:
    struct IdEntry {
        int32_t id;
        int32_t no;
    };

    bool open();
    void close();
    enum class Replay { None, Restored, SetAside, Failed };
    Replay replayJournal();
    Replay setJournalAside(const char *why);
    bool beginEdit(int64_t from, int64_t oldEnd, std::string_view newBytes);
    bool changeText(int64_t from, int64_t oldEnd, std::string_view newBytes);
    bool replaceText(const TableFile &old, int64_t from, int64_t oldEnd, std::string_view newBytes);
    void endEdit();
    bool failEdit(const char *operation);
    void loadIndexFiles();
    bool indexConsistent(int64_t textSize) const;
    bool repairTrusted();
    bool rebuildIdsFromOffsets();
    bool normaliseText();
    bool writeIndexFiles();
    bool finishEdit(size_t idpFrom, size_t idiFrom);
    bool acceptable(std::string_view line) const;
    bool recordRange(int no, int64_t &start, int64_t &end) const;
    int count() const { return int(offsets_.size()) - 1; }
    const TableFile &readFile();
    size_t entryOfRecord(int32_t id, int32_t no) const;
    void insertIdEntry(IdEntry entry, size_t &firstChanged);

    std::string tableName_;
    std::string idpName_;
    std::string idiName_;
    std::string journalName_;
    bool active_ = false;
    bool memoryIndex_ = false;
    bool needCheckIndex_ = true;
    const char *legacyCodePage_ = nullptr;

    TableFile idpFile_;
    TableFile idiFile_;
    TableFile textReader_;
    uint64_t textReaderInode_ = 0;
    std::vector<int32_t> offsets_ {0};
    std::vector<IdEntry> ids_;
    uint64_t indexTime_ = 0;
    bool indexSound_ = false;
    bool idpShaped_ = false;
};

// What the user must hear of the tables: a journal kept aside, a table that cannot be read (once
// per run). Taking the texts empties the list. Main thread only.
void ReportTableFault(const std::string &text);
std::vector<std::string> TakeTableFaults();

} // namespace ferlio
