#pragma once

// The screenshot's PNG writer: 8-bit palette PNG with a 256-entry PLTE, IDAT chunks of at most
// 262,143 bytes deflated at level 9, scanlines with filter byte 0.

#include "crashreport/report/octree_quantizer.h"

#include <ostream>

namespace crashtrap {

constexpr std::size_t PNGMaxIDATSize = 0x3FFFF;

// Quantizes the picture to 256 colours and writes it; false when writing or compressing failed.
bool SavePNGImage(std::ostream &stream, const TScreenshotImage &image);
bool WritePNGImage(std::ostream &stream, const TIndexedImage &image);

} // namespace crashtrap
