#pragma once

// TRadioTable: the channel table, a TTextTable whose records are channels of 15 TAB-separated
// fields, held one at a time in the V-fields (UTF-8). Ids 1..100000 belong to the system table
// data.dat, whose record bodies (everything after the id and its TAB) are enciphered and whose index
// is never checked against the file (Encry); higher ids to the plain user table datauser.dat.
//
// Record texts that are not valid UTF-8 are read in the legacy code page of the table's language
// folder (Data/<language>/). Field values never hold CR, LF or TAB: BuildRecord writes blanks in
// their place. Failures give false, 0, -1 or empty fields, as the engine's; nothing throws. Main
// thread only.

#include "channels/text_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace ferlio {

class TRadioTable : public TTextTable {
public:
    TRadioTable();

    bool Encry() const { return encry_; }
    // Also sets NeedCheckIndex to the opposite.
    void SetEncry(bool value);
    void SetTableName(const std::string &name) override;

    void ClearFields();
    void ParseRecord(std::string_view line);
    // The 15 fields joined by TAB, never enciphered.
    std::string BuildRecord() const;

    // Loaded fields, or all empty when the record is absent; the result says whether it was found.
    bool LoadByID(int id);
    bool LoadByNo(int no);
    using TTextTable::UpdateByID;
    // The record with this id gets the fields, VID included (so a changed VID moves it).
    bool UpdateByID(int id);
    bool UpdateByNo(int no);
    bool Append();
    bool InsertByNo(int no);

    // 1 the name equals Name, 2 the locations contain Url, 3 both, 0 no line matches; the first
    // hit sets VID, the lower-cased VRadioName and VStreamURL. Letter case is ignored (Unicode).
    int FindByNameUrl(std::string_view name, std::string_view url);
    // The record number of the first line after After whose name (or locations) contains Text,
    // ignoring case, with the fields loaded; 0 when there is none. Works on the raw text, so on an
    // enciphered table only ids can match.
    int FindName(std::string_view text, int after);
    int FindUrl(std::string_view text, int after);

    std::string VID, VRadioName, VLanguage, VSpeed, VGenre, VCountry, VState, VCity, VStreamURL, VFormat,
        VValidity, VHomepage, VSchedule, VProxy, VFrequency;

protected:
    bool IsRecordEnd(std::string_view text, size_t lineStart, size_t crlf) const override;

private:
    enum class Field { Name, Url };
    int find(std::string_view text, int after, Field field);
    std::string tableText() const;

    bool encry_ = false;
    const char *codePage_ = nullptr;
};

// A record line of data.dat made from a plain one: the body after the id's TAB enciphered with the
// built-in key. For the tools that make system data, and for fixtures.
std::string EncipherRecord(std::string_view plainLine);

// The table a channel id belongs to: data.dat (enciphered) up to 100000, datauser.dat above.
void SelectTableForId(TRadioTable &table, int id);

// At start, before anything reads them: a change of a channel table that a kill cut short is taken
// back, and a table that does not match its index is said in the log and indexed anew. Returns what
// the user must be told of the tables (TakeTableFaults).
std::vector<std::string> CheckChannelTables();

} // namespace ferlio
