/*
 * Turns the placement numbers of a skin into positions and directions, with a fallback for numbers
 * outside the known ones.
 */
#include "foundation/skin_layout.h"

namespace ferlio {

QPoint PlayListFormPosition(const QRect &mainWindow, const QSize &playList, int align, QPoint current)
{
    switch (align) {
    case 1:
        return QPoint(mainWindow.left() - playList.width(), mainWindow.top());
    case 2:
        // QRect::right() is one less than left + width. A main window at 100 that is 300 wide puts
        // the playlist at 400, touching it without a gap or an overlap.
        return QPoint(mainWindow.left() + mainWindow.width(), mainWindow.top());
    case 3:
        return QPoint(mainWindow.left(), mainWindow.top() - playList.height());
    case 4:
        return QPoint(mainWindow.left(), mainWindow.top() + mainWindow.height());
    default:
        return current;
    }
}

SliderLayout LevelSliderLayout(const SliderSkin &slider)
{
    return slider.Orientation > 1 ? SliderLayout::Horizontal : SliderLayout::Vertical;
}

SliderLayout ProgressSliderLayout(const SliderSkin &slider)
{
    switch (slider.Orientation) {
    case 2:
        return SliderLayout::Horizontal;
    case 3:
        return SliderLayout::Centred;
    default:
        return SliderLayout::Vertical;
    }
}

bool ShowPlayListResizeGrip(const SkinDescription &skin)
{
    return skin.MoveResizeStyle == 0 && skin.PlayListFormCanZoom;
}

} // namespace ferlio
