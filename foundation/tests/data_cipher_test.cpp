#include "foundation/data_cipher.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using ferlio::CipherRounds;

std::string hex(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes).toHex().toUpper().toStdString();
}

std::string unhex(const char *text)
{
    return QByteArray::fromHex(text).toStdString();
}

struct DesVector {
    const char *key;
    const char *plain;
    const char *cipher;
};

// Published DES vectors: with the variant's changes switched off the same rounds give plain DES.
TEST(DataCipherTest, StandardRoundsGivePublishedDesVectors)
{
    const DesVector vectors[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0123456789ABCDEF", "4E6F77206973207468652074696D6520666F7220616C6C20",
         "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
    };
    for (const DesVector &v : vectors) {
        SCOPED_TRACE(v.cipher);
        std::string key = unhex(v.key);
        EXPECT_EQ(hex(ferlio::EncryptStr(unhex(v.plain), key, CipherRounds::StandardDes)), v.cipher);
        std::string plain = unhex(v.plain);
        plain.erase(plain.find_last_not_of('\0') + 1);
        EXPECT_EQ(ferlio::DecryptStr(unhex(v.cipher), key, CipherRounds::StandardDes), plain);
    }
}

TEST(DataCipherTest, VariantDiffersFromDesAndRoundTripsForAnyKey)
{
    std::string text = "100001\tName\tGenre\t\t\t\t\t\t\t\t\t\t\t\thttp://a||mms://b";
    EXPECT_NE(ferlio::EncryptStr(text, "key"), ferlio::EncryptStr(text, "key", CipherRounds::StandardDes));
    for (const std::string &key :
         std::vector<std::string> {"", "a", "ab", "12345678", "a longer key", std::string("\xff\0\x80", 3)}) {
        SCOPED_TRACE(key);
        std::string cipher = ferlio::EncryptStr(text, key);
        EXPECT_EQ(cipher.size() % 8, 0u);
        EXPECT_NE(cipher.substr(0, 8), text.substr(0, 8));
        EXPECT_EQ(ferlio::DecryptStr(cipher, key), text);
    }
    EXPECT_EQ(ferlio::DecryptStrDefault(ferlio::EncryptStrDefault(text)), text);
    EXPECT_EQ(ferlio::EncryptStrDefault(text), ferlio::EncryptStr(text, "\xe6\x2a\xe3\xe7\xd8\x7f\xa9\x9c"));
}

TEST(DataCipherTest, EdgeCasesOfLengthsKeysAndZeroBytes)
{
    std::string cipher = ferlio::EncryptStr("ABCDEFGHijklmnop", "k");
    EXPECT_EQ(ferlio::DecryptStr(cipher.substr(0, 7), "k"), "");
    EXPECT_EQ(ferlio::DecryptStr("", "k"), "");
    EXPECT_EQ(ferlio::DecryptStr(cipher.substr(0, 15), "k"), "ABCDEFGH");
    // A short key is padded with zero bytes, a long one cut to 8.
    EXPECT_EQ(ferlio::EncryptStr("text", "ab"), ferlio::EncryptStr("text", std::string("ab\0\0\0\0\0\0", 8)));
    EXPECT_EQ(ferlio::EncryptStr("text", "12345678"), ferlio::EncryptStr("text", "12345678tail"));
    // Trailing zero bytes are padding and go; an inner zero byte stays.
    EXPECT_EQ(ferlio::DecryptStr(ferlio::EncryptStr(std::string("ab\0\0", 4), "k"), "k"), "ab");
    std::string inner("a\0b", 3);
    EXPECT_EQ(ferlio::DecryptStr(ferlio::EncryptStr(inner, "k"), "k"), inner);
}

// Damaged data (any length, any bytes) deciphers its whole blocks and drops the rest, never more.
TEST(DataCipherTest, GarbageOfAnyLengthGivesTheWholeBlocksOnly)
{
    std::string garbage;
    for (int i = 0; i < 41; ++i)
        garbage += static_cast<char>((i * 151 + 7) & 0xff);
    garbage[16] = '\0';
    const std::string allBlocks = ferlio::DecryptStrDefault(garbage.substr(0, 40));
    for (size_t length = 0; length <= garbage.size(); ++length) {
        SCOPED_TRACE(length);
        std::string got = ferlio::DecryptStrDefault(garbage.substr(0, length));
        std::string whole = ferlio::DecryptStrDefault(garbage.substr(0, length / 8 * 8));
        EXPECT_EQ(got, whole);
        EXPECT_LE(got.size(), length / 8 * 8);
        EXPECT_TRUE(got.empty() || got.back() != '\0');
        EXPECT_EQ(allBlocks.compare(0, got.size(), got), 0) << "blocks decipher independently";
    }
}

TEST(DataCipherTest, ThreadsDecipherAtOnce)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i)
        texts.push_back("record body number " + std::to_string(i) + " with some length to it");
    std::vector<std::string> keys = {"one", "two", "three", "four"};
    std::vector<int> failures(texts.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < texts.size(); ++t) {
        threads.emplace_back([&, t] {
            std::string cipher = ferlio::EncryptStr(texts[t], keys[t]);
            for (int i = 0; i < 2000; ++i)
                failures[t] += ferlio::DecryptStr(cipher, keys[t]) != texts[t];
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(texts.size(), 0));
}

} // namespace
