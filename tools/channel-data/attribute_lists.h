#pragma once

// The channel editor's attribute lists of one language (Language/<code>/genre.txt, language.txt,
// speed.txt, country.txt), built from sourced lists: the genres, languages and places of the
// shipped channel library, the ISO 639 languages and the ISO 3166 countries and subdivisions of
// the iso-codes package with its Chinese translations, and the MPEG audio bit rates. Runs opencc.
//
// country.txt holds each country, its top-level subdivisions after one TAB and, after two, the
// subdivisions under them and the library's cities there. For cht a name the Traditional catalogues
// lack is the Simplified one turned by opencc; a name without any translation stays in English. Every list is
// sorted as the language sorts (pinyin for chs), without duplicates.

#include "tools/channel-data/channel_source.h"

#include <string>
#include <vector>

namespace ferlio {

struct IsoCodes {
    std::string jsonFolder;   // iso_3166-1.json, iso_3166-2.json, iso_639-2.json
    std::string localeFolder; // <locale>/LC_MESSAGES/iso_3166-1.mo and the like
};

struct AttributeLists {
    std::vector<std::string> genres, languages, speeds, countryLines;
};

// Returns false on failure, with the reason in error.
bool BuildAttributeLists(const IsoCodes &iso, const std::string &languageCode, const ChannelSource &library,
                         AttributeLists &lists, std::string &error);

// Writes the four files (UTF-8, CRLF) into folder, each replaced whole. False on failure, with error.
bool WriteAttributeLists(const AttributeLists &lists, const std::string &folder, std::string &error);

} // namespace ferlio
