#include "crashreport/codec/inflate_buffer.h"

#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

namespace crashtrap {
namespace {

std::string compressed(const std::string &data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
              data.size(), 9);
    out.resize(size);
    return out;
}

std::string inflated(const std::string &packed, std::size_t limit = kInflateLimit)
{
    auto out = InflateBuffer(packed.data(), packed.size(), limit);
    return std::string(out.begin(), out.end());
}

TEST(InflateBuffer, GrowsFarBeyondTheInputSize)
{
    const std::string data(1 << 20, 'x'); // packs to about a kilobyte
    const std::string packed = compressed(data);
    ASSERT_LT(packed.size(), 4096u);
    EXPECT_EQ(inflated(packed), data);
    EXPECT_EQ(inflated(compressed("")), "");
}

TEST(InflateBuffer, BadInputRaises)
{
    const std::string packed = compressed(std::string(5000, 'y') + "tail");
    EXPECT_THROW(inflated("not a zlib stream"), EZLibError);
    EXPECT_THROW(inflated(packed.substr(0, packed.size() / 2)), EZLibError); // cut short
    EXPECT_THROW(inflated(""), EZLibError);
}

TEST(InflateBuffer, OutputIsBounded)
{
    const std::string packed = compressed(std::string(100000, 'z'));
    EXPECT_THROW(inflated(packed, 99999), EZLibError);
    EXPECT_EQ(inflated(packed, 100000).size(), 100000u);
}

} // namespace
} // namespace crashtrap
