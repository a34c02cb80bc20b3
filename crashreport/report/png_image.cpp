#include "crashreport/report/png_image.h"

#include "crashreport/codec/crc32.h"
#include "crashreport/report/octree_quantizer.h"

#include <string>
#include <vector>
#include <zlib.h>

namespace crashtrap {

namespace {

void PutBigEndian(std::string &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

bool WriteChunk(std::ostream &stream, const char type[4], const void *data, std::size_t size)
{
    std::string head;
    PutBigEndian(head, static_cast<std::uint32_t>(size));
    head.append(type, 4);
    std::uint32_t crc = CRC32(0, type, 4);
    crc = CRC32(crc, data, size);
    std::string tail;
    PutBigEndian(tail, crc);
    stream.write(head.data(), static_cast<std::streamsize>(head.size()));
    stream.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    stream.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    return static_cast<bool>(stream);
}

struct TDeflater {
    z_stream Z {};
    bool Ready = false;
    TDeflater() { Ready = deflateInit(&Z, 9) == Z_OK; }
    ~TDeflater()
    {
        if (Ready)
            deflateEnd(&Z);
    }
};

} // namespace

bool WritePNGImage(std::ostream &stream, const TIndexedImage &image)
{
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    stream.write(signature, sizeof signature);

    std::string ihdr;
    PutBigEndian(ihdr, static_cast<std::uint32_t>(image.Width));
    PutBigEndian(ihdr, static_cast<std::uint32_t>(image.Height));
    ihdr += std::string("\x08\x03\x00\x00\x00", 5);
    if (!WriteChunk(stream, "IHDR", ihdr.data(), ihdr.size()))
        return false;

    std::string plte;
    for (std::uint32_t rgb : image.Palette) {
        plte.push_back(static_cast<char>((rgb >> 16) & 0xFF));
        plte.push_back(static_cast<char>((rgb >> 8) & 0xFF));
        plte.push_back(static_cast<char>(rgb & 0xFF));
    }
    if (!WriteChunk(stream, "PLTE", plte.data(), plte.size()))
        return false;

    TDeflater deflater;
    if (!deflater.Ready)
        return false;
    z_stream &z = deflater.Z;
    std::vector<unsigned char> out(PNGMaxIDATSize);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::vector<unsigned char> line(static_cast<std::size_t>(image.Width) + 1);
    for (int y = 0; y <= image.Height; ++y) {
        const bool last = y == image.Height;
        if (!last) {
            line[0] = 0;
            const auto *row = image.Indices.data() + static_cast<std::size_t>(y) * image.RowWidth;
            std::copy(row, row + image.Width, line.begin() + 1);
            z.next_in = line.data();
            z.avail_in = static_cast<uInt>(line.size());
        }
        for (;;) {
            const int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR)
                return false;
            if (z.avail_out == 0) {
                if (!WriteChunk(stream, "IDAT", out.data(), out.size()))
                    return false;
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                continue;
            }
            if (last ? rc == Z_STREAM_END : z.avail_in == 0)
                break;
        }
    }
    const std::size_t rest = out.size() - z.avail_out;
    if (rest > 0 && !WriteChunk(stream, "IDAT", out.data(), rest))
        return false;
    return WriteChunk(stream, "IEND", "", 0);
}

bool SavePNGImage(std::ostream &stream, const TScreenshotImage &image)
{
    return WritePNGImage(stream, QuantizeImage(image));
}

} // namespace crashtrap
