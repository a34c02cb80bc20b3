#pragma once

// The faces the exception dialogs name: a language written in the Western code page gets size 8
// (Verdana, Lucida Console, Tahoma), any other size 10 (MS Sans Serif, Courier New twice). The second
// face is the fixed font of the report pages and the steps edit. Where a named face is not installed
// its equivalent here stands in: DejaVu Sans for the sans faces (DejaVu Sans Condensed for the
// narrower Tahoma), DejaVu Sans Mono for the fixed ones.

#include <QFont>
#include <QLocale>
#include <string>

namespace crashtrap {

struct TDialogFaces {
    int PointSize = 8;
    std::string Normal, Fixed, SecondFixed;
};

TDialogFaces DialogFaces(QLocale::Language language);

// The installed face that draws `face`: itself when installed, else its equivalent.
QString InstalledFace(const std::string &face);

// The fixed font at the faces' size, for the user's language.
QFont DialogFixedFont();
// The caption font: the title font's size, bold.
QFont DialogCaptionFont();

} // namespace crashtrap
