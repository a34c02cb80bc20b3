/*
 * Checks the Base64 encoder and decoder on the same pairs in both directions, then the decoder
 * alone on malformed text.
 */
#include "crashreport/codec/base64.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto &[plain, encoded] : cases) {
        EXPECT_EQ(EncodeBase64(plain), encoded);
        EXPECT_EQ(DecodeBase64(encoded), plain);
    }
}

// A length that is no multiple of four gives an empty result. In "Zm9*" the last six bits are
// zero, which makes the third byte 0x40, "@".
TEST(Base64, MalformedInputGivesEmptyOrReverseTableResult)
{
    EXPECT_EQ(DecodeBase64("Zm9vY"), ""); // five characters
    EXPECT_EQ(DecodeBase64("Zm9"), "");
    // Characters outside the alphabet count as zero bits, without an error.
    EXPECT_EQ(DecodeBase64("Zm9*"), "fo@");
    EXPECT_EQ(DecodeBase64("!!!!"), std::string(3, '\0'));
}

} // namespace
} // namespace crashtrap
