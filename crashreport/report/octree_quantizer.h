#pragma once

// Reduces a true-colour picture to at most 256 colours with an octree of depth 8; the palette is the
// average colour of every leaf in tree order, unused entries black. Each pixel takes the index of the
// leaf that its colour reaches in the final tree, so equal colours always get equal indices.

#include "crashreport/report/screenshot_image.h"

namespace crashtrap {

TIndexedImage QuantizeImage(const TScreenshotImage &image);

} // namespace crashtrap
