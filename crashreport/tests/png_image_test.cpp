/*
 * Checks the path from a screenshot in memory to a PNG file, and the drawing done on the
 * screenshot before that. Pictures are saved through WritePNG and read back by a separate decoder,
 * so an error in the writer cannot cancel itself out in the reader. The quantizer is also tested
 * alone, since a picture with up to 256 colours must come back exactly while one with more may
 * only come close. Random data uses fixed seeds, so each run sees the same input.
 */
#include "crashreport/codec/crc32.h"
#include "crashreport/report/octree_quantizer.h"
#include "crashreport/report/png_image.h"
#include "crashreport/report/screenshot.h"
#include "crashreport/tests/png_decode.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <zlib.h>

namespace crashtrap {
namespace {

using testing::DecodePNG;

// Returns the path for DecodePNG. The stream closes on return, so the file is complete before it
// is decoded. The name is fixed, so a second picture in the same folder replaces the first, and
// the folder must outlive the decoding.
std::string WritePNG(const QTemporaryDir &dir, const TScreenshotImage &image)
{
    const std::string file = dir.filePath("Screenshot.png").toStdString();
    std::ofstream out(file, std::ios::binary);
    EXPECT_TRUE(SavePNGImage(out, image));
    return file;
}

TEST(CRC32, MatchesTheStandardCheckValueAndZlib)
{
    EXPECT_EQ(CRC32(0, "123456789", 9), 0xCBF43926u);
    std::mt19937 random(7);
    std::vector<unsigned char> data(10000);
    for (auto &byte : data)
        byte = static_cast<unsigned char>(random());
    const std::uint32_t whole = CRC32(0, data.data(), data.size());
    EXPECT_EQ(whole, crc32(0, data.data(), static_cast<uInt>(data.size())));
    // The first argument is the checksum so far. Feeding 1234 bytes and then the other 8766 must
    // equal one pass over all 10000, which is what lets a caller add data piece by piece.
    EXPECT_EQ(CRC32(CRC32(0, data.data(), 1234), data.data() + 1234, data.size() - 1234), whole);
}

TEST(ScreenshotImage, SizeAtLeastOnePixelAndRowsRoundedToFour)
{
    TScreenshotImage image;
    image.Resize(0, 0);
    EXPECT_EQ(image.Width, 1);
    EXPECT_EQ(image.Height, 1);
    EXPECT_EQ(image.RowWidth, 4);
    image.Resize(10, 3);
    EXPECT_EQ(image.RowWidth, 12);
    // The padding counts as pixels: 12 per row times 3 rows, not 10 times 3.
    EXPECT_EQ(image.Pixels.size(), 36u);
}

TEST(SavePNGImage, FewColoursGiveAValidPalettePNGThatDecodesExactly)
{
    QTemporaryDir dir;
    TScreenshotImage image;
    image.Resize(10, 3); // rows of 12 in memory, scanlines of 10 in the file
    const std::uint32_t colours[3] = {0xFF0000, 0x123456, 0xFFFFFF};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            image.At(x, y) = colours[(x + y) % 3];
    // Column 10 is the first padding pixel of the 12 in the row. Its green must not appear in the
    // file or claim a palette entry.
    image.At(10, 0) = 0x00FF00; // padding is not part of the picture

    const auto png = DecodePNG(WritePNG(dir, image));
    EXPECT_TRUE(png.Info["errors"].toArray().isEmpty()) << png.Info["errors"].toArray().size();
    // Width, height, 8 bits per sample and colour type 3 for a palette; the last three are
    // compression, filter and interlace methods.
    EXPECT_EQ(png.Info["ihdr"].toArray(), QJsonArray({10, 3, 8, 3, 0, 0, 0}));
    // The palette is written in full even for three colours, hence the PLTE length of 256 * 3 =
    // 768 bytes below.
    EXPECT_EQ(png.Info["palette"].toInt(), 256);
    EXPECT_EQ(png.Info["filters"].toArray(), QJsonArray({0}));
    EXPECT_EQ(png.Info["iend_crc"].toString(), "ae426082");
    const auto chunks = png.Info["chunks"].toArray();
    ASSERT_EQ(chunks.size(), 4);
    EXPECT_EQ(chunks[0].toArray(), QJsonArray({"IHDR", 13}));
    EXPECT_EQ(chunks[1].toArray(), QJsonArray({"PLTE", 768}));
    EXPECT_EQ(chunks[2].toArray()[0], "IDAT");
    EXPECT_EQ(chunks[3].toArray(), QJsonArray({"IEND", 0}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(png.Pixel(x, y), image.At(x, y)) << x << "," << y;
}

TEST(SavePNGImage, LargeDataIsSplitIntoIDATChunksOfAtMost262143Bytes)
{
    QTemporaryDir dir;
    TScreenshotImage image;
    image.Resize(801, 800);
    std::mt19937 random(1);
    // Random greys compress badly: 640800 pixels with 200 equally likely values need about 612000
    // bytes, more than two full chunks of 262143, so at least three are certain.
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            image.At(x, y) = (random() % 200) * 0x010101; // 200 greys: exact after quantizing

    const auto png = DecodePNG(WritePNG(dir, image));
    EXPECT_TRUE(png.Info["errors"].toArray().isEmpty());
    const auto chunks = png.Info["chunks"].toArray();
    std::vector<int> idat;
    for (const auto &chunk : chunks)
        if (chunk.toArray()[0] == "IDAT")
            idat.push_back(chunk.toArray()[1].toInt());
    ASSERT_GE(idat.size(), 3u);
    // Only the last chunk may be shorter than the limit. Writing i + 1 on the left keeps the
    // unsigned comparison right for an empty list too.
    for (std::size_t i = 0; i + 1 < idat.size(); ++i)
        EXPECT_EQ(idat[i], 0x3FFFF);
    EXPECT_GT(idat.back(), 0);
    EXPECT_LE(idat.back(), 0x3FFFF);
    EXPECT_EQ(chunks.last().toArray()[0], "IEND");
    for (int y = 0; y < image.Height; y += 37)
        for (int x = 0; x < image.Width; x += 13)
            ASSERT_EQ(png.Pixel(x, y), image.At(x, y));
}

TEST(OctreeQuantizer, ManyColoursReduceTo256CloseOnes)
{
    TScreenshotImage image;
    image.Resize(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            image.At(x, y) =
                std::uint32_t(x * 2) << 16 | std::uint32_t(y * 2) << 8 | std::uint32_t((x + y) & 0xFF);
    const TIndexedImage indexed = QuantizeImage(image);
    std::set<int> used(indexed.Indices.begin(), indexed.Indices.end());
    EXPECT_GT(used.size(), 128u);
    long total = 0;
    int worst = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // A width of 128 is already a multiple of four, so rows have no padding and y * 128 +
            // x finds the index.
            const std::uint32_t a = image.At(x, y), b = indexed.Palette[indexed.Indices[y * 128 + x]];
            for (int shift = 0; shift <= 16; shift += 8) {
                const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
                total += d;
                worst = std::max(worst, d);
            }
        }
    EXPECT_LT(total / (128.0 * 128 * 3), 12.0);
    EXPECT_LE(worst, 64);
}

TEST(OctreeQuantizer, ThreeColoursFillTheFirstEntriesInTreeOrder)
{
    TScreenshotImage image;
    image.Resize(3, 1);
    image.At(0, 0) = 0xFFFFFF;
    image.At(1, 0) = 0x000000;
    image.At(2, 0) = 0x800000;
    const TIndexedImage indexed = QuantizeImage(image);
    // The order does not follow the pixels, which came white, black, dark red. It follows the
    // highest bit of each channel: none set, red alone, all three. The first pixel therefore gets
    // index 2.
    EXPECT_EQ(indexed.Palette[0], 0x000000u);
    EXPECT_EQ(indexed.Palette[1], 0x800000u);
    EXPECT_EQ(indexed.Palette[2], 0xFFFFFFu);
    for (int i = 3; i < 256; ++i)
        EXPECT_EQ(indexed.Palette[i], 0u);
    EXPECT_EQ(indexed.Indices[0], 2);
    EXPECT_EQ(indexed.Indices[1], 0);
    EXPECT_EQ(indexed.Indices[2], 1);
}

TEST(ScreenshotDrawing, FrameIsTwoRedRectanglesClippedToThePicture)
{
    TScreenshotImage image;
    image.Resize(20, 20);
    // Right and bottom are exclusive. The outer rectangle runs over columns 2 to 9 and rows 3 to
    // 8, the inner one over 3 to 8 and 4 to 7, and the inside stays untouched.
    DrawActiveWindowFrame(image, {2, 3, 10, 9});
    const struct {
        int x, y;
        bool red;
    } cases[] = {{2, 3, true},  {9, 8, true},  {3, 4, true},   {8, 7, true},  {5, 3, true},
                 {4, 5, false}, {1, 3, false}, {10, 3, false}, {5, 9, false}, {6, 4, true}};
    for (const auto &c : cases)
        EXPECT_EQ(image.At(c.x, c.y), c.red ? 0xFF0000u : 0u) << c.x << "," << c.y;

    image.Resize(20, 20);
    // Only the right and bottom edges fall inside the picture: column and row 4 for the outer
    // rectangle, 3 for the inner. The left and top edges must not be moved to the picture's
    // border.
    DrawActiveWindowFrame(image, {-5, -5, 5, 5});
    EXPECT_EQ(image.At(4, 0), 0xFF0000u);
    EXPECT_EQ(image.At(3, 3), 0xFF0000u);
    EXPECT_EQ(image.At(2, 2), 0u);
}

TEST(ScreenshotDrawing, CursorIsBlendedAndClippedTo32Pixels)
{
    TCursorImage cursor;
    cursor.Width = cursor.Height = 40;
    cursor.Argb.assign(40 * 40, 0xFFFFFFFF);
    cursor.Argb[0] = 0x00000000; // transparent
    cursor.Argb[1] = 0x80800000; // half red, premultiplied
    TScreenshotImage image;
    image.Resize(50, 50);
    for (auto &pixel : image.Pixels)
        pixel = 0x0000FF;
    // The cursor is 40 wide but only 32 pixels are drawn: columns 5 to 36 and rows 6 to 37. The
    // half red pixel keeps its 0x80 and adds the blue below, 255 * (255 - 128) / 255 = 0x7F.
    DrawCursorImage(image, cursor, 5, 6);
    EXPECT_EQ(image.At(5, 6), 0x0000FFu);
    EXPECT_EQ(image.At(6, 6), 0x80007Fu);
    EXPECT_EQ(image.At(36, 37), 0xFFFFFFu);
    EXPECT_EQ(image.At(37, 37), 0x0000FFu);
    EXPECT_EQ(image.At(36, 38), 0x0000FFu);

    // Starting at -30, the 32 columns end at column 1, so the limit counts from the cursor's own
    // edge and not from the visible part.
    DrawCursorImage(image, cursor, -30, 45);
    EXPECT_EQ(image.At(1, 49), 0xFFFFFFu);
    EXPECT_EQ(image.At(2, 49), 0x0000FFu);
}

} // namespace
} // namespace crashtrap
