// Decodes a PNG file with the independent decoder in data/png_decode.py (Python's zlib and struct).
#pragma once

#include "crashreport/tests/command_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace crashtrap::testing {

struct TDecodedPNG {
    QJsonObject Info; // chunks, ihdr, palette, filters, iend_crc, errors
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb;
    // Gives the colour as 0xRRGGBB, the form the screenshot's pixels are compared in. Rows have no
    // padding here: with Width 10, pixel (2, 1) starts at byte (10 + 2) * 3 = 36. Coordinates are
    // not checked and must lie inside the picture.
    std::uint32_t Pixel(int x, int y) const
    {
        const auto *p = &Rgb[(static_cast<std::size_t>(y) * Width + x) * 3];
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
};

inline TDecodedPNG DecodePNG(const std::string &file)
{
    const std::string rgbFile = file + ".rgb";
    const std::string output =
        CommandOutput("/usr/bin/python3 " FERLIO_SOURCE_DIR "/crashreport/tests/data/png_decode.py '" + file +
                      "' '" + rgbFile + "'");
    TDecodedPNG png;
    // The script's printed output is JSON, while the pixels come through the second file. Output
    // that is not a JSON object leaves Info empty and both sizes 0.
    png.Info = QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
    const auto ihdr = png.Info["ihdr"].toArray();
    png.Width = ihdr.at(0).toInt();
    png.Height = ihdr.at(1).toInt();
    std::ifstream in(rgbFile, std::ios::binary);
    png.Rgb.assign(std::istreambuf_iterator<char>(in), {});
    return png;
}

} // namespace crashtrap::testing
