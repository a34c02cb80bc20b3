#pragma once

// Placement rules a skin gives the skinned windows: the playlist window's place against the main
// window, the sliders' direction and the playlist window's resize grip. Pure functions; any thread.

#include "foundation/skin_description.h"

#include <QPoint>
#include <QRect>

namespace ferlio {

// PlayListFormAlign: 1 left of the main window, 2 right of it, 3 above, 4 below (left edges or top
// edges lined up); 0 or anything else keeps current.
QPoint PlayListFormPosition(const QRect &mainWindow, const QSize &playList, int align, QPoint current);

enum class SliderLayout { Horizontal, Vertical, Centred };

// Volume and equaliser: Orientation above 1 horizontal, else vertical.
SliderLayout LevelSliderLayout(const SliderSkin &slider);
// Progress: 0 or 1 vertical, 2 horizontal, 3 centred (others vertical).
SliderLayout ProgressSliderLayout(const SliderSkin &slider);

// The playlist window's resize grip shows only when MoveResizeStyle is 0 and the window can zoom.
bool ShowPlayListResizeGrip(const SkinDescription &skin);

} // namespace ferlio
