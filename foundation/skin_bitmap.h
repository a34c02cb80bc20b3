#pragma once

// The face bitmaps of a skin (BMP). Uncompressed 24-bit bitmaps with the common 40-byte header, what
// skins hold, are read here in one pass; every other kind goes to the image library, which gives the
// same picture but loads each of its format plug-ins before it picks its own BMP reader. Any thread.

#include <QImage>

#include <string>

namespace ferlio {

// The picture as the image library reads it; an empty image when the file is no readable BMP.
QImage ReadSkinBitmap(const std::string &path);

} // namespace ferlio
