// libFuzzer target: the channel tables with their index files. The first byte chooses a user table or
// an enciphered system table and whether the rest holds index files too (split at "\xFF\xFE\xFD").
// A record appended to the user table reads back by its id (the program never writes the enciphered
// system table: records are built without the cipher). A find in a user table gives the line that a
// plain reading of the text names.
#include "channels/radio_table.h"
#include "fuzz_folder.h"
#include "platform/text/code_page.h"

#include <QString>
#include <string_view>

namespace {

// The first line after `after` whose second field holds needle in Unicode lower case; lines end at
// CR, LF or CR LF and are counted from 1. 0 when none does.
int plainFindName(std::string_view text, const std::string &needle, int after)
{
    const QString wanted = QString::fromStdString(needle).toLower();
    int no = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view line = text.substr(start, end - start);
        const size_t tab = line.find('\t');
        std::string_view field = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        field = field.substr(0, field.find('\t'));
        if (++no > after &&
            QString::fromUtf8(field.data(), qsizetype(field.size())).toLower().contains(wanted))
            return no;
        if (end == text.size())
            break;
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzing::application();
    const std::string root = fuzzing::folder();
    std::string parts[3];
    const std::string rest = fuzzing::bytes(data + 1, size - 1);
    if (data[0] & 2) {
        std::size_t start = 0;
        for (int i = 0; i < 3; ++i) {
            const std::size_t end = i < 2 ? rest.find("\xFF\xFE\xFD", start) : std::string::npos;
            parts[i] = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? rest.size() : end + 3;
        }
    } else {
        parts[0] = rest;
    }
    const std::string name = root + "table.dat";
    std::error_code ignored;
    for (const char *extension : {".idp", ".idi"})
        std::filesystem::remove(root + "table" + extension, ignored);
    fuzzing::writeFile(name, parts[0]);
    if (data[0] & 2) {
        fuzzing::writeFile(root + "table.idp", parts[1]);
        fuzzing::writeFile(root + "table.idi", parts[2]);
    }

    ferlio::TRadioTable table;
    table.SetEncry(data[0] & 1);
    table.SetNeedCheckIndex(data[0] & 4);
    table.SetTableName(name);
    if (!table.Open())
        return 0;
    const int count = table.RecordCount();
    for (int no = 1; no <= count && no <= 64; ++no)
        if (table.LoadByNo(no))
            table.BuildRecord();
    table.FindName("a", 0);
    if (table.Encry())
        return 0;
    std::string text = fuzzing::readFile(name);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    if (platform::isValidUtf8(text)) {
        const int after = data[0] >> 4;
        std::string slice = rest.substr(std::min<size_t>(rest.size(), 8), 3);
        if (!platform::isValidUtf8(slice))
            slice.clear();
        for (const std::string &needle : {std::string("a"), std::string("\xE2\x84\xAA"), slice})
            fuzzing::check(table.FindName(needle, after) == plainFindName(text, needle, after),
                           "a find names the line a plain reading names");
    }
    table.ClearFields();
    const int id = table.GetNewID(100000);
    if (id <= 0)
        return 0;
    table.VID = std::to_string(id);
    table.VRadioName = "Fuzz channel";
    table.VStreamURL = "http://127.0.0.1/stream";
    if (!table.Append())
        return 0;
    fuzzing::check(table.RecordCount() == count + 1, "an appended record is counted");
    table.Close();
    ferlio::TRadioTable again;
    again.SetTableName(name);
    fuzzing::check(again.Open() && again.LoadByID(id) && again.VRadioName == "Fuzz channel",
                   "an appended record reads back by its id");
    return 0;
}
