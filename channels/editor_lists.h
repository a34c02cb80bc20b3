#pragma once

// The channel editor's attribute lists, read from the current language's folder
// (Language/<code>/): genre.txt, language.txt, speed.txt (one item a line) and country.txt, where a
// country is a line without a leading TAB, its states follow with one leading TAB and each state's
// cities with two. A file that is not valid UTF-8 is read in the language's legacy code page; a
// missing, empty or binary file (one holding NUL bytes) gives an empty list, the last with a log
// line. Blank lines are ignored. Any thread.

#include <string>
#include <vector>

namespace ferlio {

struct EditorLists {
    std::vector<std::string> genres;
    std::vector<std::string> languages; // the language names of the system table when the file is missing
    std::vector<std::string> speeds;
    std::vector<std::string> countryLines; // country.txt as it stands, blank lines removed
};

EditorLists LoadEditorLists(const std::string &languageFolder, const std::string &languageCode);

// The lines of a list file; empty when it is missing, empty or binary.
std::vector<std::string> ReadListFile(const std::string &path, const std::string &languageCode);

std::vector<std::string> CountryNames(const std::vector<std::string> &lines);
std::vector<std::string> StateNames(const std::vector<std::string> &lines, const std::string &country);
std::vector<std::string> CityNames(const std::vector<std::string> &lines, const std::string &country,
                                   const std::string &state);

} // namespace ferlio
