#include "channels/playlist_frame_painter.h"

#include "channels/playlist_frame_geometry.h"
#include "foundation/skin.h"
#include "foundation/skin_region.h"

#include <QPainter>

namespace ferlio {

namespace {

// How one frame piece is placed: shifted by (x, y) and, for the tiles, widened or heightened.
struct PiecePlacement {
    const char *name;
    int x, y, grow;
    bool horizontal;
};

} // namespace

QImage PaintPlayListFrame(const SkinData &skin, QSize size)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QImage &face = skin.playListFace;
    if (face.isNull())
        return canvas;
    QPainter p(&canvas);
    const SkinDescription &d = skin.description;
    if (!d.PlayListFormCanZoom) {
        p.drawImage(0, 0, face);
        return canvas;
    }
    const int dx = size.width() - face.width(), dy = size.height() - face.height();
    const int half = dx / 2, rest = dx - half;
    const PiecePlacement pieces[] = {
        {"top_left", 0, 0, 0, true},
        {"top_left_tile", 0, 0, half, true},
        {"top_middle_title", half, 0, 0, true},
        {"top_right_tile", half, 0, rest, true},
        {"top_right", dx, 0, 0, true},
        {"bottom_left", 0, dy, 0, true},
        {"bottom_middle_tile", 0, dy, dx, true},
        {"bottom_right", dx, dy, 0, true},
        {"left_top", 0, 0, 0, false},
        {"left_middle_tile", 0, 0, dy, false},
        {"left_bottom", 0, dy, 0, false},
        {"right_top", dx, 0, 0, false},
        {"right_middle_tile", dx, 0, dy, false},
        {"right_bottom", dx, dy, 0, false},
    };
    const QRect area = FrameListArea(d, face.size());
    p.drawImage(area.topLeft(), face, area);
    for (const PiecePlacement &piece : pieces) {
        const QRect source = SkinDescription::rectOf(d.PlayListFrame, piece.name).toQRect();
        if (source.isEmpty())
            continue;
        QRect target = source.translated(piece.x, piece.y);
        if (piece.horizontal)
            target.setWidth(std::max(0, target.width() + piece.grow));
        else
            target.setHeight(std::max(0, target.height() + piece.grow));
        if (piece.grow != 0)
            TileCopyRect(p, target, face, source);
        else
            p.drawImage(target.topLeft(), face, source);
    }
    for (const char *name : kPlayListButtons) {
        const SkinRect rect = SkinDescription::rectOf(d.PlayListButtons, name);
        if (rect.width() > 0 && rect.height() > 0)
            p.drawImage(PlaceFrameButton(rect, d, dx, dy).topLeft(), face, rect.toQRect());
    }
    return canvas;
}

QImage AddFacePiece(const SkinData &skin, const std::string &name)
{
    const QRect rect = SkinDescription::rectOf(skin.description.AddFace, name).toQRect();
    if (skin.addFace.isNull() || rect.isEmpty())
        return {};
    QImage piece = skin.addFace.copy(rect).convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = skin.description.ColorMask_Add.rgb() & 0xFFFFFF;
    for (int y = 0; y < piece.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(piece.scanLine(y));
        for (int x = 0; x < piece.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == mask)
                line[x] = 0;
        }
    }
    return piece;
}

} // namespace ferlio
