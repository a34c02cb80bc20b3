#pragma once

// The true-colour picture a screenshot is captured into; the report side quantizes and encodes it.

#include <cstdint>
#include <vector>

namespace crashtrap {

// The capture's width rounded up to a multiple of 4: the row width of a capture and of
// its 256-colour form.
constexpr int ScreenshotRowWidth(int width)
{
    return (width + 3) & ~3;
}

struct TScreenshotImage {
    int Width = 0;
    int Height = 0;
    int RowWidth = 0;
    std::vector<std::uint32_t> Pixels; // 0x00RRGGBB, RowWidth per row, top row first

    // A width or height below 1 becomes 1.
    void Resize(int width, int height);
    std::uint32_t &At(int x, int y) { return Pixels[static_cast<std::size_t>(y) * RowWidth + x]; }
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * RowWidth + x]; }
};

} // namespace crashtrap
