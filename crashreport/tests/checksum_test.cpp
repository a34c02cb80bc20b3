#include "crashreport/codec/crc16.h"
#include "crashreport/codec/md5.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

TEST(CRC16, KnownValues)
{
    EXPECT_EQ(CRC16(""), 0);
    EXPECT_EQ(CRC16("abc"), 0x9DD6);
    EXPECT_EQ(CRC16("123456789"), 0x31C3);
}

std::string md5Of(const std::string &text)
{
    Md5Digest digest;
    MD5Buffer(digest, text.data(), text.size());
    return Md5Hex(digest);
}

TEST(MD5Buffer, Rfc1321Suite)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &[text, hex] : cases)
        EXPECT_EQ(md5Of(text), hex) << text;
}

TEST(MD5Buffer, PiecesGiveTheSameDigestAsOneBuffer)
{
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i * 7);
    Md5 pieces;
    for (std::size_t pos = 0, step = 1; pos < data.size(); pos += step, step = step % 70 + 13)
        pieces.update(data.data() + pos, std::min(step, data.size() - pos));
    EXPECT_EQ(Md5Hex(pieces.finish()), md5Of(data));
}

} // namespace
} // namespace crashtrap
