#include "crashreport/dialogs/dialog_fonts.h"

#include <QFontDatabase>
#include <algorithm>
#include <array>

namespace crashtrap {

namespace {

// The languages of the Western European code page; the others use another character set.
constexpr std::array kWestern = {QLocale::C,
                                 QLocale::English,
                                 QLocale::French,
                                 QLocale::German,
                                 QLocale::Spanish,
                                 QLocale::Italian,
                                 QLocale::Portuguese,
                                 QLocale::Dutch,
                                 QLocale::Danish,
                                 QLocale::NorwegianBokmal,
                                 QLocale::NorwegianNynorsk,
                                 QLocale::Swedish,
                                 QLocale::Finnish,
                                 QLocale::Icelandic,
                                 QLocale::Faroese,
                                 QLocale::Catalan,
                                 QLocale::Basque,
                                 QLocale::Galician,
                                 QLocale::Irish,
                                 QLocale::Afrikaans,
                                 QLocale::Indonesian,
                                 QLocale::Malay,
                                 QLocale::Swahili,
                                 QLocale::Albanian,
                                 QLocale::Luxembourgish};

struct Equivalent {
    const char *face;
    const char *installed;
};

constexpr Equivalent kEquivalents[] = {{"Verdana", "DejaVu Sans"},
                                       {"MS Sans Serif", "DejaVu Sans"},
                                       {"Tahoma", "DejaVu Sans Condensed"},
                                       {"Lucida Console", "DejaVu Sans Mono"},
                                       {"Courier New", "DejaVu Sans Mono"}};

} // namespace

TDialogFaces DialogFaces(QLocale::Language language)
{
    if (std::find(kWestern.begin(), kWestern.end(), language) != kWestern.end())
        return {8, "Verdana", "Lucida Console", "Tahoma"};
    return {10, "MS Sans Serif", "Courier New", "Courier New"};
}

QString InstalledFace(const std::string &face)
{
    const QString named = QString::fromStdString(face);
    if (QFontDatabase::hasFamily(named))
        return named;
    for (const Equivalent &e : kEquivalents)
        if (face == e.face) {
            const QString installed = QString::fromLatin1(e.installed);
            // A condensed face that is not a family of its own here: the plain one.
            if (!QFontDatabase::hasFamily(installed) && installed.endsWith(" Condensed"))
                return installed.chopped(10);
            return installed;
        }
    return named;
}

QFont DialogFixedFont()
{
    const TDialogFaces faces = DialogFaces(QLocale::system().language());
    QFont font(InstalledFace(faces.Fixed), faces.PointSize);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

QFont DialogCaptionFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace crashtrap
