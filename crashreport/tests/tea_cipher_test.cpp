#include "crashreport/codec/tea_cipher.h"

#include <gtest/gtest.h>
#include <string>

namespace crashtrap {
namespace {

std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string fromHex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Expected values come from an independent script that follows the same formulas.
TEST(TeaCipher, KeyAndBlockMatchReference)
{
    const TeaKey key = TeaKeyFromPassword("secret");
    EXPECT_EQ(key, (TeaKey {0x5ebe2294, 0xecd0e0f0, 0x8eab7690, 0xd2a6ee69}));
    std::uint32_t y = 0x41424344, z = 0x45464748; // "ABCDEFGH"
    TeaEncipher(y, z, key);
    EXPECT_EQ(y, 0x8c968fb4u);
    EXPECT_EQ(z, 0xb1ce0887u);
    TeaDecipher(y, z, key);
    EXPECT_EQ(y, 0x41424344u);
    EXPECT_EQ(z, 0x45464748u);
}

TEST(TeaCipher, TwelveBytesDecipherOneBlockAndXorTheTail)
{
    SetEncryptionPassword("secret");
    std::string data = fromHex("29d56444c547fa3c31711bb5");
    DecryptBuffer(data.data(), data.data(), data.size()); // in place
    EXPECT_EQ(data, "Hello, World");
}

TEST(TeaCipher, EncryptThenDecryptRestoresEveryLength)
{
    SetEncryptionPassword("another password");
    for (std::size_t n : {0, 1, 7, 8, 9, 16, 23, 100}) {
        std::string plain;
        for (std::size_t i = 0; i < n; ++i)
            plain += static_cast<char>(i * 31 + 5);
        std::string cipher(n, '\0'), back(n, '\0');
        EncryptBuffer(plain.data(), cipher.data(), n);
        if (n > 0) {
            EXPECT_NE(hexOf(cipher), hexOf(plain));
        }
        DecryptBuffer(cipher.data(), back.data(), n);
        EXPECT_EQ(back, plain) << n;
    }
}

} // namespace
} // namespace crashtrap
