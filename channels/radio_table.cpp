/*
 * Converts channel records, one TAB-separated line each, to the V fields and back, and searches a
 * table's text by name or stream address. Loads fetch a line through the base table and give it to
 * ParseRecord; writes join the fields with BuildRecord and pass the line down. The finds scan the
 * whole file instead and leave their hit in the same V fields, so a load or a successful find
 * overwrites what was there. Table name and cipher flag must be set before any of this, as
 * SelectTableForId does, since parsing depends on both.
 */
#include "channels/radio_table.h"

#include "foundation/app_paths.h"
#include "foundation/data_cipher.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace ferlio {

namespace {

// Highest ID that belongs to the system table; 100001 is the first one of the user table.
constexpr int kLastSystemId = 100000;

std::string takeFront(std::string_view &rest)
{
    // With no TAB left, npos makes substr take everything and rest becomes empty. "a\tb" yields
    // "a", "b" and then "" on every further call, so a short record gives empty fields, not an
    // error.
    size_t tab = rest.find('\t');
    std::string field(rest.substr(0, tab));
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    return field;
}

std::string takeBack(std::string_view &rest)
{
    size_t tab = rest.rfind('\t');
    if (tab == std::string_view::npos) {
        std::string field(rest);
        rest = {};
        return field;
    }
    std::string field(rest.substr(tab + 1));
    rest = rest.substr(0, tab);
    return field;
}

// Unicode lower case; plain ASCII text, most of a table, takes the short way.
std::string lowerCase(std::string_view utf8)
{
    std::string out(utf8);
    for (char &c : out) {
        // One non-ASCII byte discards the partial copy and lowers the whole text through Qt,
        // because a multi-byte character can't be lowered byte by byte.
        if (uint8_t(c) >= 0x80)
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toLower().toStdString();
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
    return out;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Whether text holds the lower-cased needle, ignoring letter case; ASCII text is compared in place.
bool containsLower(std::string_view text, std::string_view lowerNeedle)
{
    for (char c : text)
        if (uint8_t(c) >= 0x80)
            return lowerCase(text).find(lowerNeedle) != std::string::npos;
    if (lowerNeedle.size() > text.size())
        return false;
    // An empty needle matches at once, even in empty text; callers that don't want that must test
    // for it themselves.
    for (size_t i = 0; i + lowerNeedle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < lowerNeedle.size() && asciiLower(text[i + k]) == lowerNeedle[k])
            ++k;
        if (k == lowerNeedle.size())
            return true;
    }
    return false;
}

// Calls visit(line, line number from 1) for each line of text (any line end, as a line list reads
// it) until it returns true. memchr finds the ends: a table is megabytes of short lines.
template <typename Visit> void forEachLine(std::string_view text, Visit &&visit)
{
    const char *data = text.data();
    const size_t size = text.size();
    auto next = [&](char c, size_t from) {
        const void *at = std::memchr(data + from, c, size - from);
        return at ? size_t(static_cast<const char *>(at) - data) : size;
    };
    // An empty view may carry a null pointer, which memchr must not get.
    if (size == 0)
        return;
    // Both positions are kept between lines and searched again only once passed, so a file without
    // any CR is scanned for it once, not once per line. size stands for "none left".
    size_t cr = next('\r', 0);
    size_t lf = next('\n', 0);
    int no = 0;
    size_t start = 0;
    while (start < size) {
        if (cr < start)
            cr = next('\r', start);
        if (lf < start)
            lf = next('\n', start);
        const size_t end = std::min(cr, lf);
        if (visit(text.substr(start, end - start), ++no) || end == size)
            return;
        // CR LF counts as one break: in "a\r\nb" cr is 1 and lf is 2, so the next line starts at
        // 3. A break at the very end of the text adds no empty line.
        start = end + (end == cr && lf == end + 1 ? 2 : 1);
    }
}

std::string_view lastField(std::string_view line)
{
    size_t tab = line.rfind('\t');
    return tab == std::string_view::npos ? line : line.substr(tab + 1);
}

std::string_view secondField(std::string_view line)
{
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return {};
    line.remove_prefix(tab + 1);
    return line.substr(0, line.find('\t'));
}

// A line break or TAB inside a value would split the record or shift its fields.
void appendField(std::string &line, const std::string &value)
{
    for (char c : value)
        line += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
}

// Accepts spaces, a sign, digits and spaces up to a TAB: "101\t" passes, "101a\t" doesn't.
bool startsRecord(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i > digits && i < text.size() && text[i] == '\t';
}

} // namespace

TRadioTable::TRadioTable() = default;

void TRadioTable::SetEncry(bool value)
{
    encry_ = value;
    SetNeedCheckIndex(!value);
}

void TRadioTable::SetTableName(const std::string &name)
{
    TTextTable::SetTableName(name);
    // The language folder's name (Data/<language>/table) picks the legacy code page.
    std::string folder = name.substr(0, name.find_last_of('/') + 1);
    if (!folder.empty())
        folder.pop_back();
    // "A/B/file" is cut to "A/B" and then to "B". A name without a slash gives npos + 1 = 0 and an
    // empty folder, hence the test before pop_back.
    codePage_ = platform::legacyCodePage(folder.substr(folder.find_last_of('/') + 1));
    SetLegacyCodePage(codePage_);
}

void TRadioTable::ClearFields()
{
    for (std::string *field :
         {&VID, &VRadioName, &VLanguage, &VSpeed, &VGenre, &VCountry, &VState, &VCity, &VStreamURL, &VFormat,
          &VValidity, &VHomepage, &VSchedule, &VProxy, &VFrequency})
        field->clear();
}

void TRadioTable::ParseRecord(std::string_view line)
{
    ClearFields();
    std::string text(line);
    std::string_view rest(text);
    VID = takeFront(rest);
    std::string body(rest);
    if (encry_)
        body = DecryptStrDefault(body);
    // Must follow deciphering, since cipher bytes say nothing about the text's encoding. Text that
    // is already UTF-8 is left alone.
    if (!platform::isValidUtf8(body))
        body = platform::toUtf8(body, codePage_ ? codePage_ : platform::legacyCodePage(CurLanguage()));
    rest = body;
    // Address and schedule come off the back before the middle fields are read, so a record with
    // too few fields keeps them: "N\tG\tS\tU" gives name N, genre G, schedule S and address U.
    // Surplus middle fields are dropped.
    VRadioName = takeFront(rest);
    VStreamURL = takeBack(rest);
    VSchedule = takeBack(rest);
    for (std::string *field : {&VGenre, &VCountry, &VState, &VCity, &VLanguage, &VFormat, &VValidity, &VSpeed,
                               &VFrequency, &VProxy, &VHomepage})
        *field = takeFront(rest);
}

std::string TRadioTable::BuildRecord() const
{
    std::string line;
    bool first = true;
    // The order has to mirror ParseRecord. Empty fields keep their TAB, so a record has 14 TABs
    // whatever it holds.
    for (const std::string *field :
         {&VID, &VRadioName, &VGenre, &VCountry, &VState, &VCity, &VLanguage, &VFormat, &VValidity, &VSpeed,
          &VFrequency, &VProxy, &VHomepage, &VSchedule, &VStreamURL}) {
        if (!first)
            line += '\t';
        first = false;
        appendField(line, *field);
    }
    return line;
}

bool TRadioTable::LoadByID(int id)
{
    std::string line;
    bool found = ReadByID(id, line);
    // Parsed even when the read failed, so that no field of an earlier record lingers.
    ParseRecord(line);
    return found;
}

bool TRadioTable::LoadByNo(int no)
{
    std::string line;
    bool found = ReadRecord(no, line);
    ParseRecord(line);
    return found;
}

bool TRadioTable::UpdateByID(int id)
{
    // Every field is written, so load the record before changing just one of them.
    return TTextTable::UpdateByID(id, BuildRecord());
}

bool TRadioTable::UpdateByNo(int no)
{
    return UpdateRecord(no, BuildRecord());
}

bool TRadioTable::Append()
{
    return AppendRecord(BuildRecord());
}

bool TRadioTable::InsertByNo(int no)
{
    return InsertRecord(no, BuildRecord());
}

// The file as text for the finds: decoded as a whole when plain, raw bytes when enciphered.
std::string TRadioTable::tableText() const
{
    std::string text = platform::readFile(TableName(), std::uintmax_t(1) << 31).value_or("");
    if (encry_)
        return text;
    // A byte order mark would otherwise stick to the first record's ID.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    if (platform::isValidUtf8(text))
        return text;
    return platform::decodeText(text, codePage_ ? codePage_ : platform::legacyCodePage(CurLanguage()));
}

int TRadioTable::FindByNameUrl(std::string_view name, std::string_view url)
{
    std::string text = tableText();
    std::string lowerName = lowerCase(name);
    std::string lowerUrl = lowerCase(url);
    int result = 0;
    forEachLine(text, [&](std::string_view line, int) {
        std::string_view locations = lastField(line);
        std::string lineName = lowerCase(secondField(line));
        // 2 for an address that contains url, 1 for an equal name, 3 for both. The empty test is
        // needed because containsLower finds an empty needle in any line. The first line scoring
        // above 0 ends the search, even if a later one would score 3.
        result = (!lowerUrl.empty() && containsLower(locations, lowerUrl) ? 2 : 0) +
                 (lineName == lowerName ? 1 : 0);
        if (result == 0)
            return false;
        std::string_view rest(line);
        ClearFields();
        VID = takeFront(rest);
        VRadioName = lineName;
        VStreamURL = lowerCase(locations);
        return true;
    });
    return result;
}

int TRadioTable::find(std::string_view needle, int after, Field field)
{
    std::string text = tableText();
    std::string lowerNeedle = lowerCase(needle);
    int found = 0;
    forEachLine(text, [&](std::string_view line, int no) {
        // after is exclusive: 0 searches from the top, and passing the last result continues
        // behind it. A result of 0 means no hit.
        if (no <= after ||
            !containsLower(field == Field::Name ? secondField(line) : lastField(line), lowerNeedle))
            return false;
        ParseRecord(line);
        found = no;
        return true;
    });
    return found;
}

int TRadioTable::FindName(std::string_view text, int after)
{
    return find(text, after, Field::Name);
}

int TRadioTable::FindUrl(std::string_view text, int after)
{
    return find(text, after, Field::Url);
}

// Cipher bytes may hold CR LF: a record of an enciphered table ends only where its body is whole
// 8-byte blocks and the next record (or the file's end) follows.
bool TRadioTable::IsRecordEnd(std::string_view text, size_t lineStart, size_t crlf) const
{
    if (!encry_)
        return true;
    size_t tab = text.find('\t', lineStart);
    if (tab == std::string_view::npos || tab > crlf)
        return true;
    // With the TAB at 3, a CR LF at 20 leaves 16 bytes and may end the record; one at 18 leaves
    // 14, so it is part of the cipher text.
    if ((crlf - tab - 1) % 8 != 0)
        return false;
    return crlf + 2 == text.size() || startsRecord(text.substr(crlf + 2, 16));
}

std::string EncipherRecord(std::string_view plainLine)
{
    size_t tab = plainLine.find('\t');
    if (tab == std::string_view::npos)
        return std::string(plainLine);
    // The ID and its TAB stay plain, as ParseRecord and startsRecord read them without
    // deciphering.
    return std::string(plainLine.substr(0, tab + 1)) + EncryptStrDefault(plainLine.substr(tab + 1));
}

void SelectTableForId(TRadioTable &table, int id)
{
    bool system = id <= kLastSystemId;
    table.SetTableName(system ? GetSysDataFile() : GetUserDataFile());
    table.SetEncry(system);
}

std::vector<std::string> CheckChannelTables()
{
    // One ID from each side of the limit, so both tables are visited once.
    for (int id : {kLastSystemId, kLastSystemId + 1}) {
        TRadioTable table;
        SelectTableForId(table, id);
        if (FileExists(table.TableName()) && table.Open())
            table.CheckIndex();
    }
    return TakeTableFaults();
}

} // namespace ferlio
