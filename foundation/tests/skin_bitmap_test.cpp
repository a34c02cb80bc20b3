/*
 * Builds BMP files byte by byte, writes each to a temporary folder and reads it twice, with
 * ReadSkinBitmap and with Qt's reader, whose result is the reference. Most cases start from a
 * well-formed file and alter a header field or the length, so a failure points to one property.
 * The table also states whether a file loads, so both readers failing together would still be
 * noticed.
 */
#include "foundation/skin_bitmap.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

// BMP numbers are stored low byte first; shifting gives that order on any processor.
void put16(QByteArray &bytes, int at, int value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

// The wide parameter takes sizes and negative numbers alike: a height of -6 is stored as FA FF FF
// FF.
void put32(QByteArray &bytes, int at, qint64 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A 24-bit bitmap with the 40-byte header whose every pixel differs; header fields can be changed
// after it is made.
QByteArray bitmap(int width, int height, int gap = 0)
{
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16. A
    // negative height marks rows stored from the top, so the row count uses its absolute value.
    // Pixels start at 54, after headers of 14 and 40 bytes, plus the gap.
    const int rows = std::abs(height), stride = (width * 3 + 3) & ~3, offset = 54 + gap;
    QByteArray bytes(offset + stride * rows, '\x5A');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, bytes.size());
    put32(bytes, 6, 0);
    put32(bytes, 10, offset);
    put32(bytes, 14, 40);
    put32(bytes, 18, width);
    put32(bytes, 22, height);
    put16(bytes, 26, 1);
    put16(bytes, 28, 24);
    put32(bytes, 30, 0);
    put32(bytes, 34, stride * rows);
    put32(bytes, 38, 2835);
    put32(bytes, 42, 3780);
    put32(bytes, 46, 0);
    put32(bytes, 50, 0);
    // As 37 is odd, 256 bytes in a row all differ. Padding is filled too, so a reader with a wrong
    // stride or start gives another picture.
    for (int i = offset; i < bytes.size(); ++i)
        bytes[i] = char((i * 37 + 11) & 0xFF);
    return bytes;
}

QImage libraryImage(const QString &path)
{
    QImageReader reader(path, "bmp");
    // Qt must treat the data as BMP whatever its content, or the GIF case would test another
    // decoder.
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

TEST(SkinBitmap, ReadsEveryBitmapAsTheImageLibraryDoes)
{
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            indexed.setPixel(x, y, (x + y) % 2);
    QByteArray savedIndexed;
    {
        QBuffer buffer(&savedIndexed);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(indexed.save(&buffer, "BMP"));
    }
    // The bytes come by value, so each case alters its own copy. Planes and bit depth are two-byte
    // neighbours at 26 and 28; a wide write at 26 would also overwrite the depth.
    auto changed = [](QByteArray bytes, int at, qint64 value, bool wide = true) {
        if (wide)
            put32(bytes, at, value);
        else
            put16(bytes, at, int(value));
        return bytes;
    };
    const struct {
        const char *name;
        QByteArray bytes;
        bool readable;
        // False where the image library leaves the missing rows as the memory held them.
        bool whole = true;
    } cases[] = {
        // Every row length pads differently.
        {"1 wide", bitmap(1, 4), true},
        {"2 wide", bitmap(2, 3), true},
        {"3 wide", bitmap(3, 2), true},
        {"4 wide", bitmap(4, 5), true},
        {"5 wide", bitmap(5, 1), true},
        {"top-down rows", bitmap(7, -6), true},
        {"data after a gap", bitmap(6, 3, 10), true},
        {"no resolution", changed(changed(bitmap(3, 3), 38, 0), 42, 0), true},
        {"negative resolution", changed(bitmap(3, 3), 38, -5), true},
        {"offset inside the header", changed(bitmap(3, 3, 4), 10, 20), true},
        {"extra bytes after the rows", bitmap(3, 3) + QByteArray(9, '\x7F'), true},
        // Left to the image library.
        {"8-bit palette", savedIndexed, true},
        {"32-bit", changed(bitmap(2, 2), 28, 32, false), true},
        {"two planes", changed(bitmap(3, 3), 26, 2, false), false},
        {"run-length coded", changed(bitmap(3, 3), 30, 1), false},
        {"last row cut short", bitmap(3, 3).chopped(2), true, false},
        {"no rows", bitmap(3, 3).left(54), false},
        {"offset beyond the file", changed(bitmap(3, 3), 10, 1000), true, false},
        {"zero height", changed(bitmap(3, 3), 22, 0), false},
        {"zero width", changed(bitmap(3, 3), 18, 0), false},
        {"header cut short", bitmap(3, 3).left(30), false},
        {"not a bitmap", QByteArray("GIF89a and more bytes than a header holds, surely enough"), false},
        {"empty file", QByteArray(), false},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".bmp");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the bytes to disk before either reader opens the path.
        file.close();
        const QImage expected = libraryImage(path);
        const QImage image = ReadSkinBitmap(path.toStdString());
        EXPECT_EQ(!image.isNull(), c.readable);
        EXPECT_EQ(image.isNull(), expected.isNull());
        EXPECT_EQ(image.format(), expected.format());
        EXPECT_EQ(image.size(), expected.size());
        // Rows missing from the file have no defined content in Qt's image, so there only size,
        // format and the other properties are compared.
        if (c.whole)
            EXPECT_EQ(image, expected);
        // Comparing images doesn't cover their resolution, so it is checked separately.
        EXPECT_EQ(image.dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(image.dotsPerMeterY(), expected.dotsPerMeterY());
        EXPECT_EQ(image.colorSpace(), expected.colorSpace());
    }
    EXPECT_TRUE(ReadSkinBitmap(dir.filePath("missing.bmp").toStdString()).isNull());
}

} // namespace
} // namespace ferlio
