#pragma once

// The two value formats of skin.ini. A rectangle is "left,top,right,bottom" (right and bottom
// exclusive); a colour is "red,green,blue". Parsing never fails: see each function. Any thread.

#include <QColor>
#include <QRect>

#include <string_view>

namespace ferlio {

struct SkinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Empty when right or bottom do not lie beyond left and top.
    QRect toQRect() const { return QRect(left, top, std::max(0, width()), std::max(0, height())); }
    bool operator==(const SkinRect &) const = default;
};

// Up to four comma-separated integers, each trimmed; a missing or bad one, or one beyond
// +-32767, is 0. clean, when given, tells whether text was four good integers in range.
SkinRect StrToRect(std::string_view text, bool *clean = nullptr);

// Three comma-separated integers, each taken modulo 256; a missing or bad one is 0. clean, when
// given, tells whether text was three good integers from 0 to 255.
QColor RGBStrToColor(std::string_view text, bool *clean = nullptr);

} // namespace ferlio
