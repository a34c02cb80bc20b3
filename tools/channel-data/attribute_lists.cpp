#include "tools/channel-data/attribute_lists.h"

#include "tools/channel-data/mo_catalog.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <algorithm>
#include <map>
#include <set>

namespace ferlio {

namespace {

// Field numbers of a channel line.
enum Field { kGenre = 2, kCountry = 3, kState = 4, kCity = 5, kLanguage = 6, kSpeed = 9 };

// The MPEG-1 and MPEG-2 audio layer III bit rates, kbit/s.
constexpr int kBitRates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320};

// The locales whose catalogues name things in a language, in order, and a Simplified Chinese
// locale whose names are turned into Traditional ones (opencc) where those have none.
struct Locales {
    std::vector<std::string> names;
    std::string simplified;
};

// The texts turned from Simplified into Traditional Chinese (Taiwan usage) by opencc.
bool toTraditional(std::vector<std::string> &texts, std::string &error)
{
    QProcess opencc;
    opencc.start("opencc", {"-c", "s2twp.json"});
    if (!opencc.waitForStarted(30000)) {
        error = "opencc cannot be started (scripts/setup installs it)";
        return false;
    }
    std::string input;
    for (const std::string &text : texts)
        input += text + "\n";
    opencc.write(input.data(), qint64(input.size()));
    opencc.closeWriteChannel();
    if (!opencc.waitForFinished(120000) || opencc.exitCode() != 0) {
        error = "opencc failed: " + opencc.readAllStandardError().toStdString();
        return false;
    }
    const QList<QByteArray> lines = opencc.readAllStandardOutput().split('\n');
    if (lines.size() < qsizetype(texts.size())) {
        error = "opencc gave fewer lines than it was given";
        return false;
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = lines[qsizetype(i)].toStdString();
    return true;
}

// Catalogues tried in order for one domain ("iso_3166-1"); none for English.
class Translator {
public:
    bool Load(const std::string &localeFolder, const Locales &chain, const std::string &domain,
              std::string &error)
    {
        std::vector<std::string> locales = chain.names;
        if (!chain.simplified.empty())
            locales.push_back(chain.simplified);
        bool simplifiedLoaded = false;
        for (const std::string &locale : locales) {
            const std::string file = localeFolder + "/" + locale + "/LC_MESSAGES/" + domain + ".mo";
            if (!QFile::exists(QString::fromStdString(file)))
                continue;
            MoCatalog catalog;
            if (!catalog.Load(file, error))
                return false;
            catalogs_.push_back(std::move(catalog));
            simplifiedLoaded = locale == chain.simplified;
        }
        if (!locales.empty() && catalogs_.empty()) {
            error = "no " + domain + " translation for " + locales.front() + " under " + localeFolder;
            return false;
        }
        if (!simplifiedLoaded)
            return true;
        MoCatalog &last = catalogs_.back();
        std::vector<std::string> keys, texts;
        for (const auto &[key, text] : last.Messages()) {
            keys.push_back(key);
            texts.push_back(text);
        }
        if (!toTraditional(texts, error))
            return false;
        std::map<std::string, std::string> converted;
        for (std::size_t i = 0; i < keys.size(); ++i)
            converted[keys[i]] = texts[i];
        last.SetMessages(std::move(converted));
        return true;
    }
    std::string operator()(const std::string &text) const
    {
        for (const MoCatalog &catalog : catalogs_)
            if (std::string t = catalog.Translate(text); t != text)
                return t;
        return text;
    }

private:
    std::vector<MoCatalog> catalogs_;
};

Locales localesOf(const std::string &code)
{
    if (code == "chs")
        return {{"zh_CN"}, {}};
    if (code == "cht")
        return {{"zh_TW", "zh_HK"}, "zh_CN"};
    return {};
}

QLocale collationLocale(const std::string &code)
{
    return QLocale(code == "chs" ? "zh_CN" : code == "cht" ? "zh_TW" : "en_US");
}

// A name as a list line: alternatives ("Wales [Cymru GB-CYM]", "Spanish; Castilian") and
// characters that would break the line format go.
std::string listName(std::string name)
{
    for (const char *cut : {" [", ";", "\xEF\xBC\x9B" /* full-width ; */})
        name = name.substr(0, name.find(cut));
    for (char &c : name)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

class Sorter {
public:
    explicit Sorter(const std::string &code) : collator_(collationLocale(code)) {}
    std::vector<std::string> operator()(const std::set<std::string> &items) const
    {
        std::vector<std::string> sorted(items.begin(), items.end());
        std::stable_sort(sorted.begin(), sorted.end(), [this](const std::string &a, const std::string &b) {
            return collator_.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
        });
        return sorted;
    }

private:
    QCollator collator_;
};

bool readArray(const std::string &folder, const std::string &standard, QJsonArray &entries,
               std::string &error)
{
    const QString file = QString::fromStdString(folder + "/iso_" + standard + ".json");
    QFile json(file);
    if (!json.open(QIODevice::ReadOnly)) {
        error = file.toStdString() + ": cannot be read";
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json.readAll(), &parse);
    entries = document.object().value(QString::fromStdString(standard)).toArray();
    if (parse.error != QJsonParseError::NoError || entries.isEmpty()) {
        error = file.toStdString() + ": not an iso-codes list";
        return false;
    }
    return true;
}

std::string text(const QJsonObject &entry, const char *key)
{
    return entry.value(key).toString().toStdString();
}

struct Place {
    std::set<std::string> states;
    std::map<std::string, std::set<std::string>> cities;
};

bool buildPlaces(const IsoCodes &iso, const Locales &locales, const ChannelSource &library,
                 std::map<std::string, Place> &places, std::string &error)
{
    Translator countryName, subdivisionName;
    QJsonArray countries, subdivisions;
    if (!countryName.Load(iso.localeFolder, locales, "iso_3166-1", error) ||
        !subdivisionName.Load(iso.localeFolder, locales, "iso_3166-2", error) ||
        !readArray(iso.jsonFolder, "3166-1", countries, error) ||
        !readArray(iso.jsonFolder, "3166-2", subdivisions, error))
        return false;
    std::map<std::string, std::string> countryOfCode; // alpha-2 code -> shown name
    for (const QJsonValue &value : countries) {
        const QJsonObject entry = value.toObject();
        // The everyday name ("Taiwan" rather than "Taiwan, Province of China") where one exists.
        const std::string official = text(entry, "name"), common = text(entry, "common_name");
        std::string name = common.empty() ? official : common;
        if (countryName(name) != name)
            name = countryName(name);
        else if (countryName(official) != official)
            name = countryName(official);
        name = listName(name);
        if (name.empty())
            continue;
        countryOfCode[text(entry, "alpha_2")] = name;
        places[name];
    }
    std::map<std::string, std::string> stateOfCode; // top-level subdivision code -> shown name
    for (const QJsonValue &value : subdivisions) {
        const QJsonObject entry = value.toObject();
        const std::string code = text(entry, "code");
        const auto country = countryOfCode.find(code.substr(0, 2));
        if (country == countryOfCode.end() || entry.contains("parent"))
            continue;
        const std::string name = listName(subdivisionName(text(entry, "name")));
        if (name.empty())
            continue;
        stateOfCode[code] = name;
        places[country->second].states.insert(name);
    }
    for (const QJsonValue &value : subdivisions) {
        const QJsonObject entry = value.toObject();
        const std::string code = text(entry, "code");
        const auto state = stateOfCode.find(text(entry, "parent"));
        const auto country = countryOfCode.find(code.substr(0, 2));
        if (!entry.contains("parent") || state == stateOfCode.end() || country == countryOfCode.end())
            continue;
        const std::string name = listName(subdivisionName(text(entry, "name")));
        if (!name.empty())
            places[country->second].cities[state->second].insert(name);
    }
    for (const SourceChannel &channel : library.channels) {
        const std::string country = listName(channel.fields[kCountry]);
        const std::string city = listName(channel.fields[kCity]);
        if (country.empty())
            continue;
        Place &place = places[country];
        std::string state = listName(channel.fields[kState]);
        if (state.empty())
            continue;
        // The library's short name of a listed subdivision ("北京" for "北京市") takes the listed one.
        if (!place.states.count(state)) {
            std::vector<std::string> longer;
            for (const std::string &listed : place.states)
                if (listed.rfind(state, 0) == 0)
                    longer.push_back(listed);
            if (longer.size() == 1)
                state = longer.front();
        }
        place.states.insert(state);
        if (!city.empty())
            place.cities[state].insert(city);
    }
    return true;
}

bool buildLanguages(const IsoCodes &iso, const Locales &locales, const ChannelSource &library,
                    std::set<std::string> &languages, std::string &error)
{
    Translator languageName;
    QJsonArray entries;
    if (!languageName.Load(iso.localeFolder, locales, "iso_639-2", error) ||
        !readArray(iso.jsonFolder, "639-2", entries, error))
        return false;
    // The languages with a two-letter code: those in everyday use.
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        if (!entry.contains("alpha_2"))
            continue;
        if (std::string name = listName(languageName(text(entry, "name"))); !name.empty())
            languages.insert(name);
    }
    for (const SourceChannel &channel : library.channels)
        if (std::string name = listName(channel.fields[kLanguage]); !name.empty())
            languages.insert(name);
    return true;
}

// "128K" -> 128; 0 for any other text.
int speedOf(const std::string &speed)
{
    if (speed.size() < 2 || speed.back() != 'K' || speed.find_first_not_of("0123456789") != speed.size() - 1)
        return 0;
    return std::stoi(speed.substr(0, speed.size() - 1));
}

} // namespace

bool BuildAttributeLists(const IsoCodes &iso, const std::string &languageCode, const ChannelSource &library,
                         AttributeLists &lists, std::string &error)
{
    const Locales locales = localesOf(languageCode);
    const Sorter sorted(languageCode);
    lists = {};

    std::set<std::string> genres;
    for (const SourceChannel &channel : library.channels)
        if (std::string genre = listName(channel.fields[kGenre]); !genre.empty())
            genres.insert(genre);
    lists.genres = sorted(genres);

    std::set<std::string> languages;
    if (!buildLanguages(iso, locales, library, languages, error))
        return false;
    lists.languages = sorted(languages);

    std::set<int> speeds(std::begin(kBitRates), std::end(kBitRates));
    for (const SourceChannel &channel : library.channels)
        if (const int speed = speedOf(channel.fields[kSpeed]); speed > 0)
            speeds.insert(speed);
    for (int speed : speeds)
        lists.speeds.push_back(std::to_string(speed) + "K");

    std::map<std::string, Place> places;
    if (!buildPlaces(iso, locales, library, places, error))
        return false;
    std::set<std::string> countryNames;
    for (const auto &[name, place] : places)
        countryNames.insert(name);
    for (const std::string &country : sorted(countryNames)) {
        lists.countryLines.push_back(country);
        const Place &place = places[country];
        for (const std::string &state : sorted(place.states)) {
            lists.countryLines.push_back("\t" + state);
            if (const auto cities = place.cities.find(state); cities != place.cities.end())
                for (const std::string &city : sorted(cities->second))
                    lists.countryLines.push_back("\t\t" + city);
        }
    }
    return true;
}

bool WriteAttributeLists(const AttributeLists &lists, const std::string &folder, std::string &error)
{
    if (!QDir().mkpath(QString::fromStdString(folder))) {
        error = folder + ": cannot be made";
        return false;
    }
    const std::pair<const char *, const std::vector<std::string> *> files[] = {
        {"genre.txt", &lists.genres},
        {"language.txt", &lists.languages},
        {"speed.txt", &lists.speeds},
        {"country.txt", &lists.countryLines},
    };
    for (const auto &[name, lines] : files) {
        std::string bytes;
        for (const std::string &line : *lines)
            bytes += line + "\r\n";
        QSaveFile file(QString::fromStdString(folder + "/" + name));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
            error = folder + "/" + name + ": cannot be written";
            return false;
        }
    }
    return true;
}

} // namespace ferlio
