/*
 * Checks the base64 decoder and the signature check that guard an update description. One test
 * feeds the decoder a table of accepted and refused texts, then each byte from 0x80 up. The other
 * signs a text with a fresh key pair, confirms that it verifies, then spoils key and signature in
 * turn and looks at the reason given.
 */
#include "update/update_signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace ferlio {
namespace {

TEST(UpdateSignature, Base64TakesOnlyItsAlphabet)
{
    // Blanks and line ends around the text are dropped, but one inside refuses it, as do surplus
    // or misplaced padding, the '-' of the URL alphabet and an empty text.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Zm9vYmFy", "foobar"},      {" Zm9vYg==\r\n", "foob"},  {"+/+/", "\xfb\xff\xbf"},
        {"Zm9vYg===", std::nullopt}, {"Zm9v=Yg=", std::nullopt}, {"Zm 9v", std::nullopt},
        {"Zm9-", std::nullopt},      {"", std::nullopt},
    };
    for (const auto &[text, bytes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DecodeBase64(text), bytes);
    }
    // Every byte outside ASCII is refused, wherever it stands.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(DecodeBase64(std::string("+/+") + char(byte)), std::nullopt);
        EXPECT_EQ(DecodeBase64(std::string(1, char(byte)) + "m9v"), std::nullopt);
    }
}

// A key or signature whose '/' became a byte above 0x7F no longer verifies.
TEST(UpdateSignature, AByteAboveTheAlphabetSpoilsKeyAndSignature)
{
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    const std::string text = "[set]\r\nversion=1\r\n";
    unsigned char signature[crypto_sign_BYTES];
    auto base64 = [](const unsigned char *bytes, size_t size) {
        std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        // The encoded length counts a closing NUL, which must not stay in the string.
        out.pop_back();
        return out;
    };
    std::string key, sig;
    // A key pair whose base64 texts both hold a '/'.
    do {
        crypto_sign_keypair(publicKey, secretKey);
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(text.data()),
                             text.size(), secretKey);
        key = base64(publicKey, sizeof publicKey);
        sig = base64(signature, sizeof signature);
    } while (key.find('/') == std::string::npos || sig.find('/') == std::string::npos);
    std::string why;
    ASSERT_TRUE(VerifyUpdateSignature(text, sig, key, why)) << why;
    // 0xAF is '/' (0x2F) with the top bit set, so a decoder that dropped that bit would read the
    // valid character again.
    for (int byte : {0x80, 0xAF, 0xFF}) {
        SCOPED_TRACE(byte);
        std::string badKey = key, badSig = sig;
        badKey[badKey.find('/')] = char(byte);
        badSig[badSig.find('/')] = char(byte);
        EXPECT_FALSE(VerifyUpdateSignature(text, sig, badKey, why));
        EXPECT_NE(why.find("key"), std::string::npos) << why;
        EXPECT_FALSE(VerifyUpdateSignature(text, badSig, key, why));
        EXPECT_NE(why.find("signature is not"), std::string::npos) << why;
    }
}

} // namespace
} // namespace ferlio
