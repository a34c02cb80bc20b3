#pragma once

// The playlist window's face at a given window size, painted from the skin's playlist face bitmap.
// A resizable skin stretches its frame by repeating the "_tile" pieces; a fixed-size skin shows the
// face as it is. The skin buttons are drawn in their normal state at their places for that size.
// Any thread (QImage only).

#include <QImage>
#include <QSize>
#include <string>

namespace ferlio {

struct SkinData;

QImage PaintPlayListFrame(const SkinData &skin, QSize size);

// The rectangle name of the add face ([AddFace]), with ColorMask_Add made transparent; a null
// image when the skin has no such piece.
QImage AddFacePiece(const SkinData &skin, const std::string &name);

} // namespace ferlio
