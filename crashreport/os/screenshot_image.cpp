/*
 * Sizes the capture buffer and clears it to black; a width of 5 takes rows of 8 pixels.
 */
#include "crashreport/os/screenshot_image.h"

#include <algorithm>

namespace crashtrap {

void TScreenshotImage::Resize(int width, int height)
{
    Width = std::max(width, 1);
    Height = std::max(height, 1);
    RowWidth = ScreenshotRowWidth(Width);
    Pixels.assign(static_cast<std::size_t>(RowWidth) * Height, 0);
}

} // namespace crashtrap
