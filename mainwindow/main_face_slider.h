#pragma once

// The sliders of the main window's face: where a thumb lies in its bar for a fraction and back, by
// the bar's orientation (0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top), and
// the balance's value and text. A thumb as long as its bar has no free run: its fraction is 0.
// Pure functions.

#include <QRect>
#include <string>

namespace ferlio {

// The fraction 0..1 of the thumb's place in the bar.
double SliderFraction(int orientation, const QRect &bar, const QRect &thumb);
// The thumb of the given size placed at fraction (clamped to 0..1), rounded.
QRect PlaceThumb(int orientation, const QRect &bar, const QSize &thumb, double fraction);
// The thumb moved by delta along the bar's axis, kept inside the bar.
QRect MoveThumb(int orientation, const QRect &bar, const QRect &thumb, QPoint delta);

// Balance -100..100 from a fraction, with the text of LangStrings 24, 25 or 26.
int BalanceFromFraction(double fraction, std::string &text);
double FractionFromBalance(int balance);
// 100 div StepNum; 0 counts as 40.
int VolumeStep(int stepNum);

} // namespace ferlio
