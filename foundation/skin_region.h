#pragma once

// Window shapes from a skin's mask colour. A region starts as the window's full rectangle and loses
// every pixel whose colour in the face equals the mask colour, looked at only in the areas the crop
// type names: 0 the whole window; 1 everything outside the keep-rectangle; 2 the four corners
// outside it. Pixels outside the face are never removed. Main thread for the widget calls.

#include "foundation/skin_values.h"

#include <QColor>
#include <QImage>
#include <QRegion>

class QPainter;
class QWidget;

namespace ferlio {

struct SkinData;

QRegion CropFormRegion(const QSize &windowSize, const QImage &face, const QColor &mask, const SkinRect &keep,
                       int cropType);

// The playlist window's region for a face canvas painted at the window's size: the keep-rectangle
// grows with the window beyond the face bitmap; without one, crop type 1 with an empty rectangle.
// The plain rectangle when the skin does not let the window zoom.
QRegion CropPlayListFormRegion(const QImage &canvas, const SkinData &skin);

QRegion MainFormRegion(const SkinData &skin);

// Shapes the window; an empty region gives the plain rectangle (shaping needs a real X server).
void ApplyWindowRegion(QWidget *window, const QRegion &region);
void ResetWindowRegion(QWidget *window);

// Tiles source (a rectangle of image) over destination in steps of the source size.
void TileCopyRect(QPainter &painter, const QRect &destination, const QImage &image, const QRect &source);

} // namespace ferlio
