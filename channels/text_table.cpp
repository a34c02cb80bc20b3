/*
 * Keeps a table of text records, each ended by CR LF, and finds them by number or id without
 * scanning the text. In memory, offsets_ holds the start of each record and the end of the last,
 * and ids_ pairs ids with record numbers, sorted by id; both are mirrored in index files beside
 * the table. Reading or changing a record passes CheckIndex() first. A change goes through
 * journal, text, memory index and index files in this order, and the journal is removed last, so
 * that open() can take back a change that was cut short.
 */
#include "channels/text_table.h"

#include "channels/table_journal.h"
#include "foundation/lang_messages.h"
#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace ferlio {

// bytesOf() and loadIndexFiles() copy integers between memory and the index files unchanged, so
// the byte order in memory is the file format.
static_assert(std::endian::native == std::endian::little, "index files are little-endian");

namespace {

constexpr std::uintmax_t kMaxTableBytes = std::uintmax_t(1) << 31;
// Offsets are stored as int32_t, so a table may end at byte 2147483647 at the latest. The read
// limit above is one byte higher, which is why RebuildIndex() compares the size once more.
constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

// A dot counts only after the last slash: "data/list.dat" becomes "data/list.idp", while
// "a.b/list" becomes "a.b/list.idp".
std::string replaceExtension(const std::string &name, const char *ext)
{
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + ext;
    return name.substr(0, dot) + ext;
}

// Gives the raw memory of the items, which is the stored form: 4 bytes for an offset, 8 for an id
// entry.
template <typename T> std::string bytesOf(const T *items, size_t count)
{
    return std::string(reinterpret_cast<const char *>(items), count * sizeof(T));
}

std::string withCrLf(std::string_view line)
{
    std::string record(line);
    record += "\r\n";
    return record;
}

// Every line end (CR LF, CR or LF) becomes CR LF, and a last line without one gets it.
std::string normalisedLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // CR LF counts as one line end, so its LF is skipped: "a\r\nb\rc" becomes
            // "a\r\nb\r\nc\r\n".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    // An empty text stays empty, or an empty table would gain a blank record.
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

} // namespace

namespace {
// Shared by all tables of the process. When it is off, changeText() writes in place without a
// journal and endEdit() skips its syncs.
bool journaling = true;
} // namespace

void TTextTable::SetJournalingForBenchmark(bool on)
{
    journaling = on;
}

TTextTable::TTextTable() = default;

TTextTable::~TTextTable()
{
    close();
}

// Setting the state it already has does nothing, so a reload needs SetActive(false) first.
bool TTextTable::SetActive(bool value)
{
    if (value == active_)
        return true;
    if (!value) {
        close();
        return true;
    }
    return open();
}

// A new name closes the table, and the caller has to activate it again. The companions take the
// same base name: "list.dat" gets "list.idp", "list.idi" and "list.jnl".
void TTextTable::SetTableName(const std::string &name)
{
    if (name == tableName_)
        return;
    close();
    tableName_ = name;
    idpName_ = replaceExtension(name, ".idp");
    idiName_ = replaceExtension(name, ".idi");
    journalName_ = replaceExtension(name, ".jnl");
}

// The journal is dealt with first, because taking back a change alters the text that the index
// describes. If the index files cannot be opened for writing, the index lives in memory and the
// table can only be read.
bool TTextTable::open()
{
    if (tableName_.empty())
        return false;
    Replay replay = replayJournal();
    if (!FileExists(tableName_) && !TableFile(tableName_, TableFile::Mode::Create).isOpen()) {
        WriteLog("TTextTable.Open: cannot create " + tableName_, true);
        return false;
    }
    bool idpThere = FileExists(idpName_);
    bool idiThere = FileExists(idiName_);
    // A trusted table cannot rebuild its offsets safely from the text, so a lone ".idp" is kept
    // and only the ids are recovered from it.
    bool keepIdp = idpThere && (idiThere || !needCheckIndex_);
    // A file that is not kept starts empty. An empty ".idp" is too short to pass loadIndexFiles(),
    // and an empty ".idi" fits only an index without records, so the next check works the index
    // out again.
    auto modeFor = [](bool keep) { return keep ? TableFile::Mode::ReadWrite : TableFile::Mode::CreateEmpty; };
    if (!idpFile_.open(idpName_, modeFor(keepIdp)) ||
        !idiFile_.open(idiName_, modeFor(idpThere && idiThere))) {
        WriteLog("TTextTable.Open: cannot write the index of " + tableName_ +
                     "; it is built in memory and the table cannot be changed",
                 true);
        idpFile_.close();
        idiFile_.close();
        // Both flags come before RebuildIndex(): it refuses an inactive table, and
        // writeIndexFiles() must know that there are no files to write.
        memoryIndex_ = active_ = true;
        if (RebuildIndex())
            return true;
        close();
        return false;
    }
    loadIndexFiles();
    // CheckIndex() does not compare such a table with its text, so the size is compared here, once
    // for each opening.
    if (!needCheckIndex_ && offsets_.back() > StampOfFile(tableName_).size)
        indexSound_ = false;
    active_ = true;
    // The index may already hold the change that was taken back.
    if (replay != Replay::None)
        RebuildIndex();
    return true;
}

// None means there was no journal, Restored that the text is whole, and SetAside that the journal
// did not fit and was renamed. After Failed the journal stays where it is for another attempt.
// Except after None, open() rebuilds the index.
TTextTable::Replay TTextTable::replayJournal()
{
    if (!FileExists(journalName_))
        return Replay::None;
    std::optional<std::string> bytes = platform::readFile(journalName_, 2 * kMaxTableBytes + 4096);
    std::optional<TableJournal> journal;
    if (bytes)
        journal = DecodeTableJournal(*bytes, kMaxOffset);
    if (!journal)
        return setJournalAside("is damaged");
    FileStamp stamp = StampOfFile(tableName_);
    // This kind of journal comes from replaceText(), which leaves the old file untouched and saves
    // no bytes of it. Only the file's stamp can be compared, so the text passed is empty.
    if (journal->replacesFile()) {
        if (!JournalFitsText(*journal, stamp, {}))
            return setJournalAside("belongs to another state of the table");
        // The text is whole, the old or the new one; a new one that never took its place goes.
        if (std::optional<std::string> target = platform::writeTarget(tableName_))
            std::remove((*target + ".new").c_str());
        std::remove(journalName_.c_str());
        platform::syncFolderOf(journalName_);
        WriteLog("TTextTable: a change of " + tableName_ +
                     " was cut short; the table is whole and indexed anew",
                 true);
        return Replay::Restored;
    }
    TableFile text(tableName_, TableFile::Mode::ReadWrite);
    std::string found;
    // The size is compared first, so that the length to read cannot be negative.
    if (stamp.size < journal->from || !text.readAt(journal->from, stamp.size - journal->from, found) ||
        !JournalFitsText(*journal, stamp, found))
        return setJournalAside("belongs to another state of the table");
    found.clear();
    // Resizing undoes a change of length: a table that grew from 100 to 120 bytes is cut back to
    // 100. The journal goes only after the sync, so a failure up to there leaves it to be tried
    // again.
    if (!text.writeAt(journal->from, journal->oldBytes) || !text.resize(journal->oldSize) || !text.sync()) {
        WriteLog("TTextTable: cannot take back the unfinished change of " + tableName_, true);
        return Replay::Failed;
    }
    std::remove(journalName_.c_str());
    platform::syncFolderOf(journalName_);
    WriteLog("TTextTable: a change of " + tableName_ + " was cut short; the table is back as it was", true);
    return Replay::Restored;
}

// A journal that cannot be taken back is kept beside the table under a name of its own, so that
// it is neither lost nor found again, and the table stays as it is.
TTextTable::Replay TTextTable::setJournalAside(const char *why)
{
    std::string kept = journalName_ + ".kept";
    // Tries ".kept", then ".kept2", ".kept3" and so on, so that journals kept earlier are not
    // overwritten while a name is free.
    for (int n = 2; FileExists(kept) && n < 1000; ++n)
        kept = journalName_ + ".kept" + std::to_string(n);
    bool moved = std::rename(journalName_.c_str(), kept.c_str()) == 0;
    platform::syncFolderOf(journalName_);
    WriteLog("TTextTable: the journal of an unfinished change of " + tableName_ + " " + why +
                 "; the table is kept as it is" + (moved ? " and the journal is kept as " + kept : ""),
             true);
    ReportTableFault(LangMessage("TableJournalKept",
                                 "A change of the channel table %s was cut short, but the record of "
                                 "that change does not fit the table as it is now. The table is kept "
                                 "as it is; the record of the change is kept as %s.",
                                 {tableName_, moved ? kept : journalName_}));
    return Replay::SetAside;
}

// Before the text is touched, the journal names the text as it is and keeps the bytes that the
// change of [from, oldEnd) into newBytes will overwrite.
bool TTextTable::beginEdit(int64_t from, int64_t oldEnd, std::string_view newBytes)
{
    TableFile text(tableName_, TableFile::Mode::Read);
    FileStamp stamp = StampOfFile(tableName_);
    TableJournal journal;
    journal.oldSize = text.size();
    journal.from = from;
    journal.oldEnd = oldEnd;
    journal.newLength = int64_t(newBytes.size());
    journal.device = stamp.device;
    journal.inode = stamp.inode;
    journal.newBytes = newBytes;
    std::string old;
    // The size is taken from the open file and from the stamp, and both must agree, or the journal
    // would describe a file that has changed in between.
    if (journal.oldSize != stamp.size || journal.oldSize < oldEnd || oldEnd < from ||
        !text.readAt(from, journal.savedEnd() - from, old)) {
        WriteLog("TTextTable: cannot read " + tableName_, true);
        return false;
    }
    journal.oldBytes = old;
    // This must succeed before the caller touches the text, since from then on the old bytes may
    // exist only here.
    return platform::writeFileAtomically(journalName_, EncodeTableJournal(journal));
}

// The change and its index are on disk before the journal that would take it back goes.
void TTextTable::endEdit()
{
    if (!journaling)
        return;
    TableFile(tableName_, TableFile::Mode::Read).sync();
    idpFile_.sync();
    idiFile_.sync();
    std::remove(journalName_.c_str());
    // The removal itself must reach the disk, or a journal that came back after a power loss could
    // undo a finished change.
    platform::syncFolderOf(journalName_);
}

// A change that failed half way is taken back, and the index rebuilt for the old text.
bool TTextTable::failEdit(const char *operation)
{
    WriteLog(std::string("TTextTable.") + operation + ": cannot write " + tableName_, true);
    textReader_.close();
    // If the text cannot be restored the index stays marked as unsound, and the next CheckIndex()
    // works it out again.
    indexSound_ = false;
    if (replayJournal() != Replay::Failed)
        RebuildIndex();
    return false;
}

void TTextTable::close()
{
    active_ = memoryIndex_ = false;
    idpFile_.close();
    idiFile_.close();
    textReader_.close();
    // One zero remains, so offsets_.back() is valid on a closed table too and no record number is
    // in range.
    offsets_.assign(1, 0);
    ids_.clear();
    ids_.shrink_to_fit();
    indexTime_ = 0;
    indexSound_ = false;
}

void TTextTable::loadIndexFiles()
{
    offsets_.assign(1, 0);
    ids_.clear();
    indexTime_ = 0;
    std::string bytes;
    // Every record takes at least its CR LF: an index with more entries than that is damaged and is
    // not read into memory.
    int64_t maxRecords = std::max<int64_t>(StampOfFile(tableName_).size, 0) / 2;
    int64_t idpSize = idpFile_.size();
    // The file holds one offset more than there are records, then 8 bytes of time: 4 * n + 12
    // bytes for n records. With 3 records that is 24 bytes, and (24 - 12) / 4 + 1 gives 4 offsets.
    bool idpShaped = idpSize >= 12 && (idpSize - 12) % 4 == 0 && idpSize <= maxRecords * 4 + 12 &&
                     idpFile_.readAt(0, idpSize, bytes);
    idpShaped_ = idpShaped;
    if (idpShaped) {
        size_t n = size_t(idpSize - 12) / 4 + 1;
        offsets_.resize(n);
        std::memcpy(offsets_.data(), bytes.data(), n * 4);
        std::memcpy(&indexTime_, bytes.data() + n * 4, 8);
    }
    int64_t idiSize = idiFile_.size();
    bool idiShaped =
        idiSize >= 0 && idiSize % 8 == 0 && idiSize <= maxRecords * 8 && idiFile_.readAt(0, idiSize, bytes);
    if (idiShaped && idiSize > 0) {
        ids_.resize(size_t(idiSize) / 8);
        std::memcpy(ids_.data(), bytes.data(), size_t(idiSize));
    }
    // The text's size is left out here: CheckIndex() compares it for tables that are checked on
    // use, and open() for the others.
    indexSound_ = idpShaped && idiShaped && indexConsistent(std::numeric_limits<int64_t>::max());
}

// Offsets from 0 upwards with room for a CR LF in every record, inside the text file; one id entry
// per record, sorted by id, naming every record number once.
bool TTextTable::indexConsistent(int64_t textSize) const
{
    if (offsets_.empty() || offsets_[0] != 0 || offsets_.back() > textSize)
        return false;
    for (size_t k = 1; k < offsets_.size(); ++k)
        if (int64_t(offsets_[k]) - offsets_[k - 1] < 2)
            return false;
    if (ids_.size() != offsets_.size() - 1)
        return false;
    // With as many entries as records and no number seen twice, every number from 1 up must be
    // present.
    std::vector<bool> seen(ids_.size() + 1, false);
    for (size_t i = 0; i < ids_.size(); ++i) {
        int32_t no = ids_[i].no;
        if (no < 1 || size_t(no) > ids_.size() || seen[size_t(no)])
            return false;
        seen[size_t(no)] = true;
        // Equal neighbours are accepted, because ids may repeat.
        if (i > 0 && ids_[i - 1].id > ids_[i].id)
            return false;
    }
    return true;
}

// The stored time and size of the text stand for its content, so the usual call costs one look at
// the file. On a mismatch the text is normalised and indexed anew, and false means that the table
// cannot be used now.
bool TTextTable::CheckIndex()
{
    if (!active_)
        return false;
    // A trusted index was checked against the file when the table was opened.
    if (!needCheckIndex_)
        return indexSound_ || repairTrusted();
    FileStamp stamp = StampOfFile(tableName_);
    // Another inode means the file was replaced, and the open reader would go on reading the old
    // one.
    if (stamp.inode != textReaderInode_)
        textReader_.close();
    if (indexSound_ && stamp.time == indexTime_ && stamp.size == offsets_.back())
        return true;
    if (idpShaped_ && count() > 0)
        WriteLog("TTextTable: " + tableName_ +
                 " does not match its index (changed by hand or damaged); "
                 "rebuilding the index");
    // This comes before the indexing, because it can move the bytes that the offsets point to.
    if (!normaliseText())
        return false;
    return RebuildIndex();
}

// Tries to keep the offsets and recover just the ids. acceptable() lets records of such a table
// contain line breaks, so a search for CR LF could split one record into several.
bool TTextTable::repairTrusted()
{
    WriteLog("TTextTable: the index of " + tableName_ + " is damaged, rebuilding it", true);
    FileStamp stamp = StampOfFile(tableName_);
    // An empty offset list over a non-empty file is a lost index, not an empty table.
    bool offsetsUsable = idpShaped_ && (offsets_.size() > 1 || stamp.size == 0) && offsets_[0] == 0 &&
                         offsets_.back() <= stamp.size &&
                         std::adjacent_find(offsets_.begin(), offsets_.end(), [](int32_t a, int32_t b) {
                             // The subtraction is done in 64 bits, since damaged offsets far apart
                             // would overflow 32.
                             return int64_t(b) - a < 2;
                         }) == offsets_.end();
    if (offsetsUsable && rebuildIdsFromOffsets())
        return true;
    return RebuildIndex();
}

// The caller must have checked the offsets against the file, because they are used here to cut the
// text without another test.
bool TTextTable::rebuildIdsFromOffsets()
{
    std::optional<std::string> text = platform::readFile(tableName_, kMaxTableBytes);
    if (!text)
        return false;
    ids_.clear();
    for (int no = 1; no <= count(); ++no) {
        std::string_view line(*text);
        // The last 2 bytes are the CR LF: offsets 0 and 12 give a line of 10 bytes.
        line = line.substr(size_t(offsets_[no - 1]), size_t(offsets_[no] - offsets_[no - 1] - 2));
        ids_.push_back({RecordId(line), no});
    }
    std::stable_sort(ids_.begin(), ids_.end(), [](IdEntry a, IdEntry b) { return a.id < b.id; });
    indexTime_ = StampOfFile(tableName_).time;
    indexSound_ = writeIndexFiles();
    return indexSound_;
}

// Brings a text edited elsewhere into the form the index needs: UTF-8 without a byte-order mark,
// and CR LF after every line. True means that the text can be indexed, whether or not it had to be
// rewritten.
bool TTextTable::normaliseText()
{
    std::optional<std::string> text = platform::readFile(tableName_, kMaxTableBytes);
    if (!text) {
        WriteLog("TTextTable: cannot read " + tableName_, true);
        return false;
    }
    // Binary bytes are no table of channels: converting them as text would rewrite the file.
    if (text->find('\0') != std::string::npos) {
        WriteLog("TTextTable: " + tableName_ + " is not a text table; it is kept as it is and not used",
                 true);
        // CheckIndex() can come here on every call, so each table is reported only once while the
        // program runs.
        static std::set<std::string> told;
        if (told.insert(tableName_).second)
            ReportTableFault(LangMessage("TableUnreadable",
                                         "The channel table %s cannot be read. It is kept as it is, and "
                                         "Ferlio runs without its channels.",
                                         {tableName_}));
        return false;
    }
    // The folder cannot be written, so the text is indexed as it stands.
    if (memoryIndex_)
        return true;
    std::string fixed = *text;
    // An editor's byte-order mark would hide the first record's id.
    if (fixed.starts_with("\xEF\xBB\xBF"))
        fixed.erase(0, 3);
    // Text that is valid UTF-8 is left alone, so a table converted once is not converted again.
    if (legacyCodePage_ && !platform::isValidUtf8(fixed))
        fixed = platform::toUtf8(fixed, legacyCodePage_);
    fixed = normalisedLineEnds(fixed);
    if (fixed == *text)
        return true;
    // The write puts a new file in place, and a reader left open would still show the old one.
    textReader_.close();
    // Replaced whole or not at all: a failed copy must never leave a shortened table behind.
    return platform::writeFileAtomically(tableName_, fixed);
}

// Here each CR LF ends a record. RebuildIndex() takes false to mean that this CR LF belongs to the
// record, and looks for the next one.
bool TTextTable::IsRecordEnd(std::string_view, size_t, size_t) const
{
    return true;
}

// Scans the whole text once. From "5\tA\r\n7\tB\r\n" it makes the offsets 0, 5 and 10 and the id
// entries 5 for record 1 and 7 for record 2.
bool TTextTable::RebuildIndex()
{
    if (!active_)
        return false;
    std::optional<std::string> text = platform::readFile(tableName_, kMaxTableBytes);
    if (!text || int64_t(text->size()) > kMaxOffset) {
        WriteLog("TTextTable.RebuildIndex: cannot read " + tableName_, true);
        return false;
    }
    // A last record without its line end (a trusted table is never normalised) gets one, or it
    // could not be indexed.
    bool crlfLines =
        text->find("\r\n") != std::string::npos || text->find_first_of("\r\n") == std::string::npos;
    // A text whose only line breaks are lone CR or LF is left as it is, since a CR LF at its end
    // would turn all of it into one record.
    if (!text->empty() && !text->ends_with("\r\n") && crlfLines) {
        TableFile file(tableName_, TableFile::Mode::ReadWrite);
        if (!file.writeAt(int64_t(text->size()), "\r\n")) {
            WriteLog("TTextTable.RebuildIndex: cannot end the last line of " + tableName_, true);
            // Cuts off whatever part of the line end was written.
            file.resize(int64_t(text->size()));
        } else {
            *text += "\r\n";
        }
        textReader_.close();
    }
    offsets_.assign(1, 0);
    ids_.clear();
    std::string_view all(*text);
    size_t lineStart = 0;
    size_t search = 0;
    while (lineStart < all.size()) {
        size_t crlf = all.find("\r\n", search);
        if (crlf == std::string_view::npos) {
            WriteLog("TTextTable.RebuildIndex: " + tableName_ + " ends without a line end", true);
            break;
        }
        if (!IsRecordEnd(all, lineStart, crlf)) {
            // Only the search moves on. lineStart stays, so the record grows past this CR LF.
            search = crlf + 1;
            continue;
        }
        // offsets_ begins with one entry, so its size before the push is the number of this
        // record, counted from 1.
        ids_.push_back({RecordId(all.substr(lineStart, crlf - lineStart)), int32_t(offsets_.size())});
        offsets_.push_back(int32_t(crlf + 2));
        lineStart = search = crlf + 2;
    }
    // A stable sort keeps records with equal ids in text order, so after a rebuild FindRecordNo()
    // gives the first of them.
    std::stable_sort(ids_.begin(), ids_.end(), [](IdEntry a, IdEntry b) { return a.id < b.id; });
    indexTime_ = StampOfFile(tableName_).time;
    indexSound_ = idpShaped_ = writeIndexFiles();
    return indexSound_;
}

bool TTextTable::writeIndexFiles()
{
    if (memoryIndex_)
        return true;
    std::string idp = bytesOf(offsets_.data(), offsets_.size()) + bytesOf(&indexTime_, 1);
    std::string idi = bytesOf(ids_.data(), ids_.size());
    // The resize after each write cuts off what a longer index left behind.
    bool ok = idpFile_.writeAt(0, idp) && idpFile_.resize(int64_t(idp.size())) && idiFile_.writeAt(0, idi) &&
              idiFile_.resize(int64_t(idi.size()));
    if (!ok)
        WriteLog("TTextTable: cannot write the index of " + tableName_, true);
    return ok;
}

// After the text file changed: the new time goes into the trailer, and the changed tails of both
// in-memory indexes are written out.
bool TTextTable::finishEdit(size_t idpFrom, size_t idiFrom)
{
    indexTime_ = StampOfFile(tableName_).time;
    std::string idp = bytesOf(offsets_.data() + idpFrom, offsets_.size() - idpFrom) + bytesOf(&indexTime_, 1);
    idiFrom = std::min(idiFrom, ids_.size());
    std::string idi = bytesOf(ids_.data() + idiFrom, ids_.size() - idiFrom);
    bool ok = idpFile_.writeAt(int64_t(idpFrom) * 4, idp) &&
              idpFile_.resize(int64_t(offsets_.size()) * 4 + 8) &&
              idiFile_.writeAt(int64_t(idiFrom) * 8, idi) && idiFile_.resize(int64_t(ids_.size()) * 8);
    if (!ok) {
        // The stored index no longer matches; the next check rebuilds it.
        WriteLog("TTextTable: cannot write the index of " + tableName_, true);
        indexSound_ = false;
    }
    return ok;
}

// The id is the number before the first tab, with blanks around it allowed: " -12 \tName" gives
// -12. A line without a tab, or with anything else there, such as "12a", gives 0, which stands for
// no id.
int TTextTable::RecordId(std::string_view line)
{
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return 0;
    std::string_view text = line.substr(0, tab);
    while (!text.empty() && uint8_t(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && uint8_t(text.back()) <= ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Ten digits fit easily into 64 bits, so the sum cannot overflow, and the range is tested
    // afterwards: "9999999999" gives 0.
    if (text.empty() || text.size() > 10)
        return 0;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return 0;
    return int(value);
}

size_t TTextTable::IndexMemoryBytes() const
{
    return offsets_.capacity() * sizeof(int32_t) + ids_.capacity() * sizeof(IdEntry);
}

// An index that cannot be made ready counts as 0 records, which looks the same as an empty table.
int TTextTable::GetRecordCount()
{
    return CheckIndex() ? count() : 0;
}

// Record numbers run from 1. The range includes the closing CR LF, which readers have to take off.
bool TTextTable::recordRange(int no, int64_t &start, int64_t &end) const
{
    if (no < 1 || no > count())
        return false;
    start = offsets_[size_t(no) - 1];
    end = offsets_[size_t(no)];
    return true;
}

// Opened on first use and kept open. The inode lets CheckIndex() notice a replaced file, but it
// compares it only while needCheckIndex_ is set, so code here that replaces the table closes the
// reader itself.
const TableFile &TTextTable::readFile()
{
    if (!textReader_.isOpen()) {
        textReader_.open(tableName_, TableFile::Mode::Read);
        textReaderInode_ = StampOfFile(tableName_).inode;
    }
    return textReader_;
}

bool TTextTable::ReadRecord(int no, std::string &line)
{
    line.clear();
    int64_t start = 0, end = 0;
    if (!CheckIndex() || !recordRange(no, start, end))
        return false;
    return readFile().readAt(start, end - start - 2, line);
}

bool TTextTable::ReadByID(int id, std::string &line)
{
    line.clear();
    int no = FindRecordNo(id);
    return no > 0 && ReadRecord(no, line);
}

bool TTextTable::acceptable(std::string_view line) const
{
    // The index of such a table may be rebuilt from its line ends, and a break inside a record
    // would then make two of it.
    if (needCheckIndex_ && line.find_first_of("\r\n") != std::string_view::npos) {
        WriteLog("TTextTable: refused a record holding a line break in " + tableName_, true);
        return false;
    }
    // Counts the line as if it were added at the end, so the index must have been checked before.
    return offsets_.back() + int64_t(line.size()) + 2 <= kMaxOffset;
}

size_t TTextTable::entryOfRecord(int32_t id, int32_t no) const
{
    // Ids may repeat: the entry is the one of this record, not just any with the same id.
    auto [first, last] = std::equal_range(ids_.begin(), ids_.end(), IdEntry {id, 0},
                                          [](IdEntry a, IdEntry b) { return a.id < b.id; });
    auto it = std::find_if(first, last, [no](IdEntry e) { return e.no == no; });
    // The entry may be filed under another id than the text shows, so it is then searched for by
    // record number. Without any match the result is ids_.size().
    if (it == last)
        it = std::find_if(ids_.begin(), ids_.end(), [no](IdEntry e) { return e.no == no; });
    return size_t(it - ids_.begin());
}

// Puts the entry behind those with the same id. firstChanged only ever goes down: after a removal
// at 6, an insertion at 2 makes 2 the place to write from.
void TTextTable::insertIdEntry(IdEntry entry, size_t &firstChanged)
{
    auto at =
        std::upper_bound(ids_.begin(), ids_.end(), entry, [](IdEntry a, IdEntry b) { return a.id < b.id; });
    firstChanged = std::min(firstChanged, size_t(at - ids_.begin()));
    ids_.insert(at, entry);
}

// The text's bytes [from, oldEnd) become newBytes, journaled first. A change that would move more
// than half of the text writes the new text beside it instead, which takes the table's place by one
// rename: one copy of the file, where the journal and the move would each copy the tail.
bool TTextTable::changeText(int64_t from, int64_t oldEnd, std::string_view newBytes)
{
    if (memoryIndex_) {
        WriteLog("TTextTable: " + tableName_ + " cannot be changed, its folder is read-only", true);
        return false;
    }
    TableFile text(tableName_, TableFile::Mode::ReadWrite);
    const int64_t size = text.size();
    if (size < offsets_.back() || size < oldEnd) {
        WriteLog("TTextTable: " + tableName_ + " is shorter than its index", true);
        return false;
    }
    const int64_t diff = int64_t(newBytes.size()) - (oldEnd - from);
    // In a text of 1000 bytes, an insertion at 300 would move 700 and takes this way, while one at
    // 600 moves 400 and is done in place.
    if (diff != 0 && journaling && 2 * (size - oldEnd) > size)
        return replaceText(text, from, oldEnd, newBytes);
    if (journaling && !beginEdit(from, oldEnd, newBytes))
        return false;
    // When the text grows, the tail moves away first, or the new bytes would overwrite its start.
    // If bytes 20 to 30 become 14 bytes, the tail goes from 30 to 34.
    if (diff > 0)
        return text.reserve(size + diff) && text.move(oldEnd, oldEnd + diff, size - oldEnd) &&
               text.writeAt(from, newBytes);
    // When it shrinks, the new bytes fit into the old range, so they go first. The tail then
    // closes the gap, and the leftover end is cut off.
    if (diff < 0)
        return text.writeAt(from, newBytes) && text.move(oldEnd, oldEnd + diff, size - oldEnd) &&
               text.resize(size + diff);
    return text.writeAt(from, newBytes);
}

// The old file stays as it is until the rename, so a failure before that loses nothing of the
// table. The journal is left in place on both outcomes, for endEdit() or failEdit() to clear away.
bool TTextTable::replaceText(const TableFile &old, int64_t from, int64_t oldEnd, std::string_view newBytes)
{
    const std::optional<std::string> target = platform::writeTarget(tableName_);
    if (!target)
        return false;
    const std::string fresh = *target + ".new";
    TableFile text(fresh, TableFile::Mode::CreateEmpty);
    const FileStamp oldStamp = old.stamp();
    const FileStamp newStamp = text.stamp();
    struct stat st {};
    // A rename works only within one file system, hence the comparison of devices. The new file
    // also takes over the permissions of the old one.
    if (!text.isOpen() || oldStamp.size < 0 || newStamp.device != oldStamp.device ||
        stat(target->c_str(), &st) != 0 || chmod(fresh.c_str(), st.st_mode & 07777) != 0) {
        WriteLog("TTextTable: cannot write " + fresh, true);
        std::remove(fresh.c_str());
        return false;
    }
    TableJournal journal;
    journal.oldSize = oldStamp.size;
    journal.from = from;
    journal.oldEnd = oldEnd;
    journal.newLength = int64_t(newBytes.size());
    journal.device = oldStamp.device;
    journal.inode = oldStamp.inode;
    // With both inodes recorded, the journal names the old file and the one that is to replace it.
    journal.newInode = newStamp.inode;
    if (!platform::writeFileAtomically(journalName_, EncodeTableJournal(journal))) {
        std::remove(fresh.c_str());
        return false;
    }
    const int64_t tail = oldStamp.size - oldEnd;
    // Head, new bytes and tail: with from 20, oldEnd 30, 14 new bytes and an old size of 100, it
    // copies 20, writes 14 and copies 70 to offset 34, 104 in all. The sync comes before the
    // rename, so that the table's name never passes to a file not yet on disk.
    bool ok = text.copyFrom(old, 0, from, 0) && text.writeAt(from, newBytes) &&
              text.copyFrom(old, oldEnd, tail, from + journal.newLength) && text.sync();
    text.close();
    textReader_.close();
    if (ok && RenameTableFile(fresh, *target))
        return true;
    std::remove(fresh.c_str());
    return false;
}

bool TTextTable::UpdateRecord(int no, std::string_view line)
{
    int64_t start = 0, end = 0;
    if (!CheckIndex() || !recordRange(no, start, end) || !acceptable(line))
        return false;
    std::string record = withCrLf(line);
    int64_t diff = int64_t(record.size()) - (end - start);
    std::string old;
    // The old line is read before the change, because its id is needed to find the entry in ids_.
    if (!readFile().readAt(start, end - start, old)) {
        WriteLog("TTextTable: cannot read " + tableName_, true);
        return false;
    }
    if (!changeText(start, end, record))
        return failEdit("UpdateRecord");
    // offsets_[no] is the end of this record, so its start stays. With offsets 0, 10, 20, 30 and
    // record 2 now 14 bytes long, they become 0, 10, 24, 34.
    for (size_t k = size_t(no); k < offsets_.size(); ++k)
        offsets_[k] += int32_t(diff);
    int32_t oldId = RecordId(std::string_view(old).substr(0, old.size() - 2));
    int32_t newId = RecordId(line);
    size_t idiFrom = ids_.size();
    // With the same id, ids_ does not change, and idiFrom at its end means that no entry is
    // written.
    if (oldId != newId) {
        size_t at = entryOfRecord(oldId, no);
        if (at < ids_.size()) {
            ids_.erase(ids_.begin() + long(at));
            idiFrom = at;
        }
        insertIdEntry({newId, no}, idiFrom);
    }
    if (!finishEdit(diff != 0 ? size_t(no) : offsets_.size(), idiFrom))
        return failEdit("UpdateRecord");
    endEdit();
    return true;
}

// An id that is not found arrives as -1, which recordRange() refuses.
bool TTextTable::UpdateByID(int id, std::string_view line)
{
    return UpdateRecord(FindRecordNo(id), line);
}

bool TTextTable::DeleteRecord(int no)
{
    int64_t start = 0, end = 0;
    if (!CheckIndex() || !recordRange(no, start, end))
        return false;
    int64_t length = end - start;
    if (!changeText(start, end, {}))
        return failEdit("DeleteRecord");
    // Removes the record's end and moves the later ones down: deleting record 2 from 0, 10, 25, 40
    // leaves 0, 10, 40 and then 0, 10, 25.
    offsets_.erase(offsets_.begin() + no);
    for (size_t k = size_t(no); k < offsets_.size(); ++k)
        offsets_[k] -= int32_t(length);
    auto gone = std::find_if(ids_.begin(), ids_.end(), [no](IdEntry e) { return e.no == no; });
    if (gone != ids_.end())
        ids_.erase(gone);
    for (IdEntry &e : ids_)
        if (e.no > no)
            --e.no;
    // Renumbered entries can lie anywhere in the id order, so the ids are written from the start.
    if (!finishEdit(size_t(no), 0))
        return failEdit("DeleteRecord");
    endEdit();
    return true;
}

bool TTextTable::AppendRecord(std::string_view line)
{
    if (!CheckIndex() || !acceptable(line))
        return false;
    std::string record = withCrLf(line);
    int64_t end = offsets_.back();
    // The index must end exactly with the file, or bytes behind it would slip into the new record.
    if (StampOfFile(tableName_).size != end) {
        WriteLog("TTextTable.AppendRecord: the index of " + tableName_ + " does not end with the file", true);
        return false;
    }
    if (!changeText(end, end, record))
        return failEdit("AppendRecord");
    offsets_.push_back(int32_t(end + int64_t(record.size())));
    size_t idiFrom = ids_.size();
    // The new offset is already in place, so count() is the number of the new record.
    insertIdEntry({RecordId(line), count()}, idiFrom);
    if (!finishEdit(offsets_.size() - 1, idiFrom))
        return failEdit("AppendRecord");
    endEdit();
    return true;
}

bool TTextTable::InsertRecord(int no, std::string_view line)
{
    if (!CheckIndex())
        return false;
    if (no == count() + 1)
        return AppendRecord(line);
    int64_t start = 0, end = 0;
    if (!recordRange(no, start, end) || !acceptable(line))
        return false;
    std::string record = withCrLf(line);
    int64_t length = int64_t(record.size());
    if (!changeText(start, start, record))
        return failEdit("InsertRecord");
    // The start of record no is doubled and everything from the copy on is shifted. Inserting 5
    // bytes as record 2 into 0, 10, 25 gives 0, 10, 10, 25 and then 0, 10, 15, 30.
    offsets_.insert(offsets_.begin() + no, offsets_[size_t(no) - 1]);
    for (size_t k = size_t(no); k < offsets_.size(); ++k)
        offsets_[k] += int32_t(length);
    // The renumbering comes before the new entry goes in, or that entry would be raised as well.
    for (IdEntry &e : ids_)
        if (e.no >= no)
            ++e.no;
    size_t idiFrom = 0;
    insertIdEntry({RecordId(line), no}, idiFrom);
    if (!finishEdit(size_t(no), 0))
        return failEdit("InsertRecord");
    endEdit();
    return true;
}

// A binary search, which relies on ids_ being sorted. The result is -1 both for an unknown id and
// for an index that cannot be used.
int TTextTable::FindRecordNo(int id)
{
    if (!CheckIndex())
        return -1;
    auto it = std::lower_bound(ids_.begin(), ids_.end(), IdEntry {id, 0},
                               [](IdEntry a, IdEntry b) { return a.id < b.id; });
    return it != ids_.end() && it->id == id ? it->no : -1;
}

// Finds the lowest free id above floor by walking the sorted ids up to the first gap: with floor 0
// and ids 1, 2, 2, 4 it gives 3. The count is kept in 64 bits, so that the largest id can be
// recognised without overflow; -1 then means that none is left.
int TTextTable::GetNewID(int floor)
{
    if (!CheckIndex())
        return -1;
    int64_t last = floor;
    for (IdEntry e : ids_) {
        // Ids at or below the floor (0 for a line without one) say nothing about the free ones above.
        if (e.id <= last)
            continue;
        if (e.id > last + 1)
            break;
        last = e.id;
    }
    return last >= std::numeric_limits<int32_t>::max() ? -1 : int(last + 1);
}

namespace {

std::vector<std::string> &tableFaults()
{
    // Created on first use, so a fault can be reported however early it occurs.
    static std::vector<std::string> faults;
    return faults;
}

} // namespace

void ReportTableFault(const std::string &text)
{
    tableFaults().push_back(text);
}

std::vector<std::string> TakeTableFaults()
{
    // Leaves an empty list behind, so each fault is handed out once.
    return std::exchange(tableFaults(), {});
}

} // namespace ferlio
