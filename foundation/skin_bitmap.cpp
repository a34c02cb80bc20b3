/*
 * Turns a BMP file into a QImage along two paths. The bytes are first tried as a plain 24-bit
 * bitmap, whose headers are checked in full before a pixel is read. Whatever that check turns down
 * is read again from disk by Qt's BMP reader, so a refusal on the first path is not yet a failure.
 */
#include "foundation/skin_bitmap.h"

#include "platform/fs/files.h"

#include <QImageReader>

#include <cstdint>
#include <optional>
#include <string_view>

namespace ferlio {

namespace {

constexpr size_t kHeadersBytes = 14 + 40;
// Larger pictures go to the image library, which has its own limits.
constexpr int kMaxSide = 16384;

// BMP numbers are little-endian. They are put together byte by byte, so at need not be aligned,
// but at + 4 must not pass the end of bytes.
uint32_t word32(std::string_view bytes, size_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t signed32(std::string_view bytes, size_t at)
{
    return int32_t(word32(bytes, at));
}

uint16_t word16(std::string_view bytes, size_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
    return uint16_t(p[0] | p[1] << 8);
}

// Nothing when bytes are not an uncompressed 24-bit bitmap whose rows all lie in the file.
std::optional<QImage> readPlainBitmap(std::string_view bytes)
{
    if (bytes.size() < kHeadersBytes || bytes.substr(0, 2) != "BM")
        return std::nullopt;
    const uint32_t offset = word32(bytes, 10);
    const int32_t width = signed32(bytes, 18), height = signed32(bytes, 22);
    if (word32(bytes, 14) != 40 || word16(bytes, 26) != 1 || word16(bytes, 28) != 24 ||
        word32(bytes, 30) != 0)
        return std::nullopt;
    // These limits come before the negation below, which would overflow for the lowest int32_t.
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide ||
        offset < kHeadersBytes || offset > bytes.size())
        return std::nullopt;
    const int rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    // Dividing avoids the overflow that rows * stride could meet.
    if ((bytes.size() - offset) / stride < size_t(rows))
        return std::nullopt;
    QImage image(width, rows, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    // Rows are stored bottom-up unless the height is negative.
    for (int y = 0; y < rows; ++y) {
        const size_t row = height > 0 ? size_t(rows - 1 - y) : size_t(y);
        const auto *source = reinterpret_cast<const unsigned char *>(bytes.data() + offset + row * stride);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, source += 3)
            line[x] = qRgb(source[2], source[1], source[0]);
    }
    image.setDotsPerMeterX(signed32(bytes, 38));
    image.setDotsPerMeterY(signed32(bytes, 42));
    return image;
}

} // namespace

QImage ReadSkinBitmap(const std::string &path)
{
    if (const auto bytes = platform::readFile(path)) {
        if (auto image = readPlainBitmap(*bytes))
            return *image;
    }
    // The named format picks the reader; the file's content does not.
    QImageReader reader(QString::fromStdString(path), "bmp");
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

} // namespace ferlio
