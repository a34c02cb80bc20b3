#include "mainwindow/main_face_slider.h"

#include "foundation/lang_strings.h"

#include <algorithm>
#include <cmath>

namespace ferlio {

namespace {

bool vertical(int orientation)
{
    return orientation == 2 || orientation == 3;
}

} // namespace

double SliderFraction(int orientation, const QRect &bar, const QRect &thumb)
{
    const int run = vertical(orientation) ? bar.height() - thumb.height() : bar.width() - thumb.width();
    if (run <= 0)
        return 0;
    // Right and bottom edges as exclusive ends, as the skin writes its rectangles.
    const int barRight = bar.x() + bar.width(), thumbRight = thumb.x() + thumb.width();
    const int barBottom = bar.y() + bar.height(), thumbBottom = thumb.y() + thumb.height();
    int offset = 0;
    switch (orientation) {
    case 1:
        offset = barRight - thumbRight;
        break;
    case 2:
        offset = thumb.y() - bar.y();
        break;
    case 3:
        offset = barBottom - thumbBottom;
        break;
    default:
        offset = thumb.x() - bar.x();
        break;
    }
    return std::clamp(static_cast<double>(offset) / run, 0.0, 1.0);
}

QRect PlaceThumb(int orientation, const QRect &bar, const QSize &thumb, double fraction)
{
    fraction = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
    const int run =
        std::max(0, vertical(orientation) ? bar.height() - thumb.height() : bar.width() - thumb.width());
    const int offset = static_cast<int>(std::lround(fraction * run));
    QRect r(QPoint(0, 0), thumb);
    if (vertical(orientation)) {
        r.moveLeft(bar.x() + (bar.width() - thumb.width()) / 2);
        r.moveTop(orientation == 2 ? bar.y() + offset : bar.y() + bar.height() - thumb.height() - offset);
    } else {
        r.moveTop(bar.y() + (bar.height() - thumb.height()) / 2);
        r.moveLeft(orientation == 1 ? bar.x() + bar.width() - thumb.width() - offset : bar.x() + offset);
    }
    return r;
}

QRect MoveThumb(int orientation, const QRect &bar, const QRect &thumb, QPoint delta)
{
    QRect r = thumb;
    if (vertical(orientation))
        r.moveTop(std::clamp(thumb.y() + delta.y(), bar.y(),
                             std::max(bar.y(), bar.y() + bar.height() - thumb.height())));
    else
        r.moveLeft(std::clamp(thumb.x() + delta.x(), bar.x(),
                              std::max(bar.x(), bar.x() + bar.width() - thumb.width())));
    return r;
}

int BalanceFromFraction(double x, std::string &text)
{
    if (x < 0.5) {
        const int v = static_cast<int>(std::lround((0.5 - x) * 200));
        text = LangFormat(24, {std::to_string(v)});
        return -v;
    }
    if (x > 0.5) {
        const int v = static_cast<int>(std::lround((x - 0.5) * 200));
        text = LangFormat(25, {std::to_string(v)});
        return v;
    }
    text = LangStrings(26);
    return 0;
}

double FractionFromBalance(int b)
{
    if (b < 0)
        return (b + 100) / 200.0;
    if (b == 0)
        return 0.5;
    return b / 200.0 + 0.5;
}

int VolumeStep(int stepNum)
{
    if (stepNum == 0)
        stepNum = 40;
    return stepNum < 0 ? 0 : 100 / stepNum;
}

} // namespace ferlio
