/*
 * Gives windows their shape by leaving out the pixels of a mask colour. MainFormRegion and
 * CropPlayListFormRegion take the colour, the crop type and the rectangle to keep from a skin and
 * pass them to CropFormRegion, which scans the picture row by row; ApplyWindowRegion sets a region
 * on a widget. TileCopyRect stands apart and fills an area with copies of an image piece.
 */
#include "foundation/skin_region.h"

#include "foundation/skin.h"

#include <QPainter>
#include <QWidget>

#include <vector>

namespace ferlio {

namespace {

// Whether pixel (x, y) lies in an area that the crop type looks at.
bool inCropArea(int x, int y, const SkinRect &keep, int cropType)
{
    // right and bottom lie outside keep: with left 10 and right 20, columns 10 to 19 are inside.
    // Type 1 looks at all that surrounds keep, type 2 only at the four corners.
    const bool left = x < keep.left, right = x >= keep.right;
    const bool above = y < keep.top, below = y >= keep.bottom;
    switch (cropType) {
    case 0:
        return true;
    case 1:
        return left || right || above || below;
    case 2:
        return (left || right) && (above || below);
    default:
        return false;
    }
}

} // namespace

QRegion CropFormRegion(const QSize &windowSize, const QImage &face, const QColor &mask, const SkinRect &keep,
                       int cropType)
{
    const QImage image = face.convertToFormat(QImage::Format_RGB32);
    // The top byte is masked off here and in the scan, so only red, green and blue are compared.
    const QRgb maskRgb = mask.rgb() & 0xFFFFFF;
    const int width = windowSize.width(), height = windowSize.height();
    const int scanWidth = std::min(width, image.width());
    // Kept spans of each row; equal neighbouring rows merge into one band.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> spans, previous;
    size_t bandStart = 0;
    int bandTop = 0;
    // The extra pass at y == height reads no pixels; it closes the last band.
    for (int y = 0; y <= height; ++y) {
        spans.clear();
        if (y < height) {
            // Pixels beyond the face are all kept.
            const int scanned = y < image.height() ? scanWidth : 0;
            const auto *line = scanned > 0 ? reinterpret_cast<const QRgb *>(image.constScanLine(y)) : nullptr;
            // Start of the kept span that the scan is in.
            int start = 0;
            for (int x = 0; x < scanned; ++x) {
                if ((line[x] & 0xFFFFFF) != maskRgb || !inCropArea(x, y, keep, cropType))
                    continue;
                // With width 6 and mask pixels at 2 and 3, the spans are 0 to 2 and 4 to 6, ends
                // excluded; this test avoids an empty span at 3.
                if (x > start)
                    spans.emplace_back(start, x);
                start = x + 1;
            }
            if (start < width)
                spans.emplace_back(start, width);
        }
        if (y > 0 && spans == previous && y < height)
            continue;
        // Close the band of the previous rows.
        for (size_t i = bandStart; i < rects.size(); ++i)
            rects[i].setBottom(y - 1);
        if (y == height)
            break;
        bandStart = rects.size();
        bandTop = y;
        for (const auto &[x0, x1] : spans)
            rects.emplace_back(x0, bandTop, x1 - x0, 1);
        previous = spans;
    }
    QRegion region;
    // setRects relies on the order built above: bands from top to bottom, spans from left to
    // right, one height within a band.
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

QRegion CropPlayListFormRegion(const QImage &canvas, const SkinData &skin)
{
    const QSize size = canvas.size();
    if (!skin.description.PlayListFormCanZoom)
        return QRegion(QRect(QPoint(0, 0), size));
    SkinRect keep = skin.description.NotCropRegion_PlayListForm;
    int cropType = skin.description.CropRegionType_PlayListForm;
    if (keep.isZero()) {
        // Every pixel lies outside a zero rectangle, so type 1 examines the whole canvas.
        cropType = 1;
    } else {
        // Keeps the margins of the face: if it is 300 wide and right is 290, a canvas of 400 moves
        // right to 390.
        keep.right += size.width() - skin.playListFace.width();
        keep.bottom += size.height() - skin.playListFace.height();
    }
    return CropFormRegion(size, canvas, skin.description.ColorMask_PlayListForm, keep, cropType);
}

QRegion MainFormRegion(const SkinData &skin)
{
    return CropFormRegion(skin.mainFace.size(), skin.mainFace, skin.description.ColorMask_MainForm,
                          skin.description.NotCropRegion_MainForm, skin.description.CropRegionType_MainForm);
}

void ApplyWindowRegion(QWidget *window, const QRegion &region)
{
    if (!window)
        return;
    if (region.isEmpty())
        window->clearMask();
    else
        window->setMask(region);
}

void ResetWindowRegion(QWidget *window)
{
    if (window)
        window->clearMask();
}

void TileCopyRect(QPainter &painter, const QRect &destination, const QImage &image, const QRect &source)
{
    if (source.isEmpty() || destination.isEmpty())
        return;
    painter.save();
    // The clip trims the last tiles: 20-pixel pieces over a width of 50 start at 0, 20 and 40.
    painter.setClipRect(destination);
    for (int y = destination.top(); y <= destination.bottom(); y += source.height()) {
        for (int x = destination.left(); x <= destination.right(); x += source.width())
            painter.drawImage(QPoint(x, y), image, source);
    }
    painter.restore();
}

} // namespace ferlio
