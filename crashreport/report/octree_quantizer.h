#pragma once

// Reduces a true-colour picture to at most 256 colours with an octree of depth 8; the palette is the
// average colour of every leaf in tree order, unused entries black. Each pixel takes the index of the
// leaf that its colour reaches in the final tree, so equal colours always get equal indices.

#include "crashreport/os/screenshot_image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace crashtrap {

// The 256-colour form of a capture, its rows as wide as the capture's.
struct TIndexedImage {
    int Width = 0;
    int Height = 0;
    int RowWidth = 0;
    std::array<std::uint32_t, 256> Palette {}; // 0x00RRGGBB
    std::vector<std::uint8_t> Indices;         // RowWidth per row, top row first
};

TIndexedImage QuantizeImage(const TScreenshotImage &image);

} // namespace crashtrap
