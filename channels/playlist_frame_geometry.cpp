#include "channels/playlist_frame_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ferlio {

namespace {

SkinRect piece(const SkinDescription &skin, const char *name)
{
    return SkinDescription::rectOf(skin.PlayListFrame, name);
}

bool overlaps(const SkinRect &a, const SkinRect &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool within(int a, int b)
{
    return std::abs(a - b) <= kSnapDistance;
}

// Lines x up with the main window's left or right edge, unless it is lined up already.
int alignHorizontally(const QRect &main, int width, int x)
{
    const int left = main.x(), right = main.x() + main.width();
    if (x == left || x + width == right)
        return x;
    if (within(x, left))
        return left;
    if (within(x + width, right))
        return right - width;
    return x;
}

int alignVertically(const QRect &main, int height, int y)
{
    const int top = main.y(), bottom = main.y() + main.height();
    if (y == top || y == bottom - height)
        return y;
    if (within(y, top))
        return top;
    if (within(y + height, bottom))
        return bottom - height;
    return y;
}

} // namespace

QRect PlaceFrameButton(const SkinRect &button, const SkinDescription &skin, int dx, int dy)
{
    QRect r = button.toQRect();
    if (overlaps(button, piece(skin, "bottom_left")))
        return r.translated(0, dy);
    if (overlaps(button, piece(skin, "bottom_right")))
        return r.translated(dx, dy);
    if (overlaps(button, piece(skin, "top_right")) || overlaps(button, piece(skin, "right_top")))
        return r.translated(dx, 0);
    if (overlaps(button, piece(skin, "right_bottom")))
        return r.translated(dx, dy);
    if (overlaps(button, piece(skin, "left_bottom")))
        return r.translated(0, dy);
    return r;
}

QRect FrameListArea(const SkinDescription &skin, QSize face)
{
    const SkinRect leftTop = piece(skin, "left_top"), topLeft = piece(skin, "top_left");
    const SkinRect rightTop = piece(skin, "right_top"), bottomLeft = piece(skin, "bottom_left");
    if (!leftTop.isZero() && !topLeft.isZero() && !rightTop.isZero() && !bottomLeft.isZero()) {
        const QRect area(QPoint(leftTop.right, topLeft.bottom),
                         QPoint(rightTop.left - 1, bottomLeft.top - 1));
        if (area.isValid())
            return area;
    }
    if (skin.Tree.Rect.width() > 0 && skin.Tree.Rect.height() > 0)
        return skin.Tree.Rect.toQRect();
    return QRect(QPoint(0, 0), face);
}

QRect ScrollTrack(const SkinDescription &skin, int dx, int dy)
{
    QRect track = skin.ScrollBarOrbit.toQRect().translated(dx, 0);
    track.setHeight(std::max(0, track.height() + dy));
    return track;
}

QPoint SnapToMainWindow(const QRect &main, QSize size, QPoint proposed)
{
    const int w = size.width(), h = size.height();
    const int left = main.x(), top = main.y();
    const int right = main.x() + main.width(), bottom = main.y() + main.height();
    int x = proposed.x(), y = proposed.y();
    if (within(y, bottom)) {
        y = bottom;
        x = alignHorizontally(main, w, x);
    } else if (within(y + h, top)) {
        y = top - h;
        x = alignHorizontally(main, w, x);
    } else if (within(x, right) || within(x + w, left)) {
        x = within(x, right) ? right : left - w;
        y = alignVertically(main, h, y);
    }
    return QPoint(x, y);
}

bool TouchesMainWindow(const QRect &playList, const QRect &main)
{
    if (main.isEmpty())
        return false;
    const int pRight = playList.x() + playList.width(), pBottom = playList.y() + playList.height();
    const int mRight = main.x() + main.width(), mBottom = main.y() + main.height();
    return pRight == main.x() || playList.x() == mRight || pBottom == main.y() || playList.y() == mBottom;
}

Qt::Edges FrameHitTest(QSize window, QPoint pos)
{
    const int w = window.width(), h = window.height(), x = pos.x(), y = pos.y();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return {};
    const bool cornerRight = x >= w - kCornerGrip, cornerLeft = x < kCornerGrip;
    const bool cornerBottom = y >= h - kCornerGrip, cornerTop = y < kCornerGrip;
    if (cornerRight && cornerBottom)
        return Qt::RightEdge | Qt::BottomEdge;
    if (cornerLeft && cornerBottom)
        return Qt::LeftEdge | Qt::BottomEdge;
    if (cornerRight && cornerTop)
        return Qt::RightEdge | Qt::TopEdge;
    if (cornerLeft && cornerTop)
        return Qt::LeftEdge | Qt::TopEdge;
    if (x >= w - kEdgeGrip)
        return Qt::RightEdge;
    if (y >= h - kEdgeGrip)
        return Qt::BottomEdge;
    if (y < kEdgeGrip)
        return Qt::TopEdge;
    if (x < kEdgeGrip)
        return Qt::LeftEdge;
    return {};
}

int ThumbTop(const QRect &track, int thumbHeight, int position, int maximum)
{
    const int t = track.y();
    const int room = track.height() - thumbHeight;
    if (maximum <= 0 || room <= 0)
        return t;
    if (position >= maximum)
        return t + room;
    // The default rounding mode rounds halves to even.
    return t + static_cast<int>(std::nearbyint(double(std::max(0, position)) / maximum * room));
}

ThumbDrag DragThumb(const QRect &track, int thumbHeight, int newTop, int maximum)
{
    const int t = track.y();
    const int room = track.height() - thumbHeight;
    if (maximum <= 0 || room <= 0)
        return {t, std::nullopt};
    if (newTop <= t)
        return {t, 0};
    if (newTop >= t + room)
        return {t + room, maximum};
    return {newTop, static_cast<int>(static_cast<long long>(newTop - t) * maximum / room)};
}

QSize GripSize(QSize pressSize, QSize current, QPoint offset, QSize minimum)
{
    QSize size = current;
    const int width = std::max(minimum.width(), pressSize.width() + offset.x());
    const int height = std::max(minimum.height(), pressSize.height() + offset.y());
    if (std::abs(width - current.width()) > kGripStep)
        size.setWidth(width);
    if (std::abs(height - current.height()) > kGripStep)
        size.setHeight(height);
    return size;
}

} // namespace ferlio
