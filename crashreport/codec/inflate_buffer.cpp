#include "crashreport/codec/inflate_buffer.h"

#include <zlib.h>

#include <algorithm>

namespace crashtrap {

namespace {

struct InflateStream {
    z_stream z {};
    InflateStream()
    {
        if (inflateInit(&z) != Z_OK)
            throw EZLibError(zError(Z_MEM_ERROR));
    }
    ~InflateStream() { inflateEnd(&z); }
};

} // namespace

std::vector<std::uint8_t> InflateBuffer(const void *input, std::size_t inputSize, std::size_t limit)
{
    if (inputSize > UINT32_MAX)
        throw EZLibError("input too large");
    const std::size_t step = (inputSize + 255) / 256 * 256 + (inputSize == 0 ? 256 : 0);
    std::vector<std::uint8_t> out(std::min(step, limit + 1));

    InflateStream s;
    s.z.next_in = static_cast<Bytef *>(const_cast<void *>(input));
    s.z.avail_in = static_cast<uInt>(inputSize);
    std::size_t produced = 0;
    for (;;) {
        s.z.next_out = out.data() + produced;
        s.z.avail_out = static_cast<uInt>(out.size() - produced);
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        produced = out.size() - s.z.avail_out;
        if (produced > limit)
            throw EZLibError("inflated data too large");
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            if (rc == Z_BUF_ERROR && s.z.avail_in == 0)
                throw EZLibError("unexpected end of compressed data");
            throw EZLibError(s.z.msg ? s.z.msg : zError(rc));
        }
        if (s.z.avail_out == 0)
            out.resize(std::min(out.size() + step, limit + 1));
    }
    out.resize(produced);
    return out;
}

} // namespace crashtrap
