/*
 * Maps Windows language ids to English names and builds from them the list of languages to choose
 * from. GetLanguageName looks an id up in a constant table and has a fixed answer for unknown ids.
 * GetLanguageList puts the system language first, then walks the listed ids in order, cutting each
 * name at its bracket and adding it only if that exact text is not there yet. This is how the many
 * regional ids of one language shrink to a single line.
 */
#include "foundation/language_names.h"

#include "foundation/app_paths.h"

#include <algorithm>
#include <array>
#include <map>

namespace ferlio {

namespace {

// Keys are decimal Windows language ids: the low ten bits give the language and the bits above
// them the regional variant. 1033 is 1 * 1024 + 9 and 2057 is 2 * 1024 + 9, so both are English. A
// key entered twice would compile, and only its first row would count.
const std::map<int, const char *> &names()
{
    // Built on the first call and constant afterwards, so lookups need no lock.
    static const std::map<int, const char *> table = {
        {1025, "Arabic (Saudi Arabia)"},
        {1026, "Bulgarian"},
        {1027, "Catalan"},
        {1028, "Chinese (Taiwan)"},
        {1029, "Czech"},
        {1030, "Danish"},
        {1031, "German (Germany)"},
        {1032, "Greek"},
        {1033, "English (United States)"},
        {1034, "Spanish (Traditional Sort)"},
        {1035, "Finnish"},
        {1036, "French (France)"},
        {1037, "Hebrew"},
        {1038, "Hungarian"},
        {1039, "Icelandic"},
        {1040, "Italian (Italy)"},
        {1041, "Japanese"},
        {1042, "Korean"},
        {1043, "Dutch (Netherlands)"},
        {1044, "Norwegian (Bokmal)"},
        {1045, "Polish"},
        {1046, "Portuguese (Brazil)"},
        {1048, "Romanian"},
        {1049, "Russian"},
        {1050, "Croatian"},
        {1051, "Slovak"},
        {1052, "Albanian"},
        {1053, "Swedish"},
        {1054, "Thai"},
        {1055, "Turkish"},
        {1057, "Indonesian"},
        {1058, "Ukrainian"},
        {1059, "Belarusian"},
        {1060, "Slovenian"},
        {1061, "Estonian"},
        {1062, "Latvian"},
        {1065, "Farsi"},
        {1066, "Vietnamese"},
        {1069, "Basque"},
        {1078, "Afrikaans"},
        {1080, "Faroese"},
        {2049, "Arabic (Iraq)"},
        {2052, "Chinese (PRC)"},
        {2055, "German (Switzerland)"},
        {2057, "English (United Kingdom)"},
        {2058, "Spanish (Mexico)"},
        {2060, "French (Belgium)"},
        {2064, "Italian (Switzerland)"},
        {2066, "Korean (Johab)"},
        {2067, "Dutch (Belgium)"},
        {2068, "Norwegian (Nynorsk)"},
        {2070, "Portuguese (Portugal)"},
        {2074, "Serbian (Latin)"},
        {2077, "Swedish (Finland)"},
        {3073, "Arabic (Egypt)"},
        {3076, "Chinese (Hong Kong S.A.R.)"},
        {3079, "German (Austria)"},
        {3081, "English (Australia)"},
        {3082, "Spanish (International Sort)"},
        {3084, "French (Canada)"},
        {3098, "Serbian (Cyrillic)"},
        {4097, "Arabic (Libya)"},
        {4100, "Chinese (Singapore)"},
        {4103, "German (Luxembourg)"},
        {4105, "English (Canada)"},
        {4106, "Spanish (Guatemala)"},
        {4108, "French (Switzerland)"},
        {5121, "Arabic (Algeria)"},
        {5124, "Chinese (Macau S.A.R.)"},
        {5127, "German (Liechtenstein)"},
        {5129, "English (New Zealand)"},
        {5130, "Spanish (Costa Rica)"},
        {5132, "French (Luxembourg)"},
        {6145, "Arabic (Morocco)"},
        {6153, "English (Ireland)"},
        {6154, "Spanish (Panama)"},
        {7169, "Arabic (Tunisia)"},
        {7177, "English (South Africa)"},
        {7178, "Spanish (Dominican Republic)"},
        {8193, "Arabic (Oman)"},
        {8201, "English (Jamaica)"},
        {8202, "Spanish (Venezuela)"},
        {9217, "Arabic (Yemen)"},
        {9225, "English (Caribbean)"},
        {9226, "Spanish (Colombia)"},
        {10241, "Arabic (Syria)"},
        {10249, "English (Belize)"},
        {10250, "Spanish (Peru)"},
        {11265, "Arabic (Jordan)"},
        {11273, "English (Trinidad and Tobago)"},
        {11274, "Spanish (Argentina)"},
        {12289, "Arabic (Lebanon)"},
        {12298, "Spanish (Ecuador)"},
        {13313, "Arabic (Kuwait)"},
        {13322, "Spanish (Chile)"},
        {14337, "Arabic (U.A.E.)"},
        {14346, "Spanish (Uruguay)"},
        {15361, "Arabic (Bahrain)"},
        {15370, "Spanish (Paraguay)"},
        {16385, "Arabic (Qatar)"},
        {16394, "Spanish (Bolivia)"},
        {17418, "Spanish (El Salvador)"},
        {18442, "Spanish (Honduras)"},
        {19466, "Spanish (Nicaragua)"},
        {20490, "Spanish (Puerto Rico)"},
    };
    return table;
}

// The languages offered by the channel editor, in this order.
constexpr std::array<int, 106> kListedLanguages = {
    1078,  1052,  1025,  2049,  3073, 4097, 5121, 6145, 7169, 8193,  9217,  10241, 11265, 12289, 13313, 14337,
    15361, 16385, 1069,  1059,  1026, 1027, 1028, 1028, 2052, 3076,  4100,  1050,  1029,  1030,  1043,  2067,
    1033,  2057,  3081,  4105,  5129, 6153, 7177, 8201, 9225, 10249, 11273, 1061,  1080,  1065,  1035,  1036,
    2060,  3084,  4108,  5132,  1031, 2055, 3079, 4103, 5127, 1032,  1037,  1038,  1039,  1057,  1040,  2064,
    1041,  1042,  2066,  1062,  1044, 2068, 1045, 2070, 1046, 1048,  1049,  1050,  2074,  3098,  1051,  1060,
    1034,  2058,  3082,  4106,  5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370, 16394,
    17418, 18442, 19466, 20490, 1053, 2077, 1054, 1055, 1058, 1066};

// "Chinese (PRC)" gives "Chinese ": the blank before the bracket stays.
std::string cutAtBracket(const std::string &name)
{
    // Without a bracket find returns npos and substr keeps the whole name, so "Bulgarian" stays as
    // it is.
    return name.substr(0, name.find('('));
}

} // namespace

// Gives the full name with its region, such as "French (Canada)" for 3084. An id that is not in
// the table, 0 for instance, gives "Language Neutral", so the result is never empty.
std::string GetLanguageName(int languageId)
{
    const auto found = names().find(languageId);
    const std::string name = found != names().end() ? found->second : "Language Neutral";
    // Limits the result to 79 characters. The names in the table are far shorter, so the cut would
    // matter only for a much longer new one.
    return name.substr(0, 79);
}

// With 1033 as the system language the list begins "English ", "Afrikaans", "Albanian", "Arabic ",
// "Basque". The other Arabic ids are cut to the same text and skipped, and so are all the English
// ones, since "English " already stands at the top.
void GetLanguageList(std::vector<std::string> &list)
{
    // Whatever the caller had in the list is discarded, so a repeated call does not pile up
    // entries.
    list.clear();
    // Added without a check, so the system language leads even when its id is not among the listed
    // ones; an id unknown to the table puts "Language Neutral" here.
    list.push_back(cutAtBracket(GetLanguageName(SystemLanguageId())));
    for (int id : kListedLanguages) {
        const std::string name = cutAtBracket(GetLanguageName(id));
        // Compares the cut names, not the ids, and letter for letter, including the blank left
        // before a bracket. This also absorbs the ids that kListedLanguages holds twice, such as
        // 1028 and 1050. The search is linear, which is enough for 106 ids and keeps the order of
        // the list.
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
    }
}

} // namespace ferlio
