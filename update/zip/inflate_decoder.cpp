#include "update/zip/zip_decoders.h"

#include "update/zip/zip_errors.h"

#include <zlib.h>

namespace ferlio {

void CopyStored(ZipSource &source, ZipOutput &output)
{
    std::vector<std::uint8_t> buffer(32768);
    while (const std::size_t n = source.read(buffer.data(), buffer.size()))
        output.write(buffer.data(), n);
}

void Inflate(ZipSource &source, ZipOutput &output)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        throw EZCompressionError(ZipText::InflateOutOfMemory);
    struct End {
        z_stream &s;
        ~End() { inflateEnd(&s); }
    } end {stream};
    std::vector<std::uint8_t> in(32768), out(32768);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            stream.avail_in = static_cast<uInt>(source.read(in.data(), in.size()));
            stream.next_in = in.data();
            if (stream.avail_in == 0)
                throw EBadZipFile(ZipText::PrematureEnd);
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_MEM_ERROR)
            throw EZCompressionError(ZipText::InflateOutOfMemory);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw EZCompressionError("error");
        output.write(out.data(), out.size() - stream.avail_out);
    }
}

} // namespace ferlio
