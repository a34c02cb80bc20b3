#pragma once

// The journal of one change of a table's text file: which file and which state of it the change
// begins from, what the change writes, and the old bytes it overwrites, so that a change cut short
// can be taken back. A journal is taken back only onto the state it was written for; anything else
// (a damaged journal, a table put back from a backup, replaced by a sync tool or edited since) is
// refused before a byte of the table is written.

#include "channels/table_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferlio {

// The bytes [from, oldEnd) of a text of oldSize bytes become newLength new bytes. A change made in
// place keeps newBytes and the old bytes it overwrites: when the size stays, the replaced bytes only;
// otherwise the whole old tail from from on, as the rest of the file moves. A change that writes
// the new text beside the old one and renames it into place names that new file (newInode) and
// keeps no bytes: the text is one file or the other, whole.
struct TableJournal {
    int64_t oldSize = 0;
    int64_t from = 0;
    int64_t oldEnd = 0;
    int64_t newLength = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t newInode = 0;
    std::string_view newBytes;
    std::string_view oldBytes;

    bool replacesFile() const { return newInode != 0; }
    int64_t newSize() const { return oldSize - (oldEnd - from) + newLength; }
    // The end of the old bytes a journal of this change must hold.
    int64_t savedEnd() const { return replacesFile() ? from : newSize() == oldSize ? oldEnd : oldSize; }
};

std::string EncodeTableJournal(const TableJournal &journal);

// Nothing when the bytes are not one whole journal (checksum included) whose fields agree with each
// other and with a text of at most maxSize bytes. The views point into bytes.
std::optional<TableJournal> DecodeTableJournal(std::string_view bytes, int64_t maxSize);

// Whether the text found (its stamp, and its bytes from journal.from up to its end) is the journal's
// text at some moment of the change: in place, the same file, a size between the old and the new
// one, and every byte the change can reach either the old, the new or, where the file grew, not yet
// written; for a replacement, the old file or the new one with its size.
bool JournalFitsText(const TableJournal &journal, const FileStamp &stamp, std::string_view textFromStart);

} // namespace ferlio
