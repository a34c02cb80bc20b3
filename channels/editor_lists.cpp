#include "channels/editor_lists.h"

#include "channels/table_file.h"
#include "foundation/language_names.h"
#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"
#include "platform/text/line_list.h"

namespace ferlio {

namespace {

// Far more than any list; a larger file is not one.
constexpr std::uintmax_t kMaxListBytes = 4u << 20;

bool isBlank(const std::string &line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// The index of the country's line; lines.size() when absent.
size_t countryLine(const std::vector<std::string> &lines, const std::string &country)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == country)
            return i;
    return lines.size();
}

} // namespace

std::vector<std::string> ReadListFile(const std::string &path, const std::string &languageCode)
{
    if (!FileExists(path))
        return {};
    std::optional<std::string> bytes = platform::readFile(path, kMaxListBytes);
    if (!bytes) {
        WriteLog("The list " + path + " cannot be read", true);
        return {};
    }
    if (bytes->find('\0') != std::string::npos) {
        WriteLog("The list " + path + " is not a text file", true);
        return {};
    }
    std::vector<std::string> lines;
    for (std::string &line :
         platform::splitLines(platform::decodeText(*bytes, platform::legacyCodePage(languageCode))))
        if (!isBlank(line))
            lines.push_back(std::move(line));
    return lines;
}

EditorLists LoadEditorLists(const std::string &languageFolder, const std::string &languageCode)
{
    EditorLists lists;
    lists.genres = ReadListFile(languageFolder + "genre.txt", languageCode);
    if (FileExists(languageFolder + "language.txt"))
        lists.languages = ReadListFile(languageFolder + "language.txt", languageCode);
    else
        GetLanguageList(lists.languages);
    lists.speeds = ReadListFile(languageFolder + "speed.txt", languageCode);
    lists.countryLines = ReadListFile(languageFolder + "country.txt", languageCode);
    return lists;
}

std::vector<std::string> CountryNames(const std::vector<std::string> &lines)
{
    std::vector<std::string> countries;
    for (const std::string &line : lines)
        if (!isBlank(line) && line[0] != '\t')
            countries.push_back(line);
    return countries;
}

std::vector<std::string> StateNames(const std::vector<std::string> &lines, const std::string &country)
{
    std::vector<std::string> states;
    for (size_t i = countryLine(lines, country) + 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (isBlank(line))
            continue;
        if (line[0] != '\t' || line.size() < 2)
            break;
        if (line[1] != '\t')
            states.push_back(line.substr(1));
    }
    return states;
}

std::vector<std::string> CityNames(const std::vector<std::string> &lines, const std::string &country,
                                   const std::string &state)
{
    std::vector<std::string> cities;
    size_t i = countryLine(lines, country) + 1;
    // The state is looked for only among this country's lines.
    for (; i < lines.size() && (isBlank(lines[i]) || lines[i][0] == '\t'); ++i)
        if (lines[i] == "\t" + state)
            break;
    if (i >= lines.size() || lines[i] != "\t" + state)
        return cities;
    for (++i; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (isBlank(line))
            continue;
        if (line.size() < 2 || line[0] != '\t' || line[1] != '\t')
            break;
        cities.push_back(line.substr(2));
    }
    return cities;
}

} // namespace ferlio
