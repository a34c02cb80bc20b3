// The sounds the build speaks into the application folder: every file the talking clock and the
// prompt sounds need, for each language, as 16-bit PCM WAV with sound in it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t le32(const std::vector<char> &b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

uint16_t le16(const std::vector<char> &b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

TEST(SoundFiles, EachLanguageHoldsEveryClockWordAndPromptSoundAsPcmWave)
{
    std::vector<std::string> names {"now.wav",    "10.wav",      "hour.wav", "just.wav",
                                    "minute.wav", "waiting.wav", "error.wav"};
    for (int digit = 0; digit <= 9; ++digit)
        names.push_back(std::to_string(digit) + ".wav");
    for (const char *language : {"eng", "chs", "cht"}) {
        for (const std::string &name : names) {
            const std::string path = std::string(FERLIO_BINARY_DIR) + "/app/Sound/" + language + "/" + name;
            SCOPED_TRACE(path);
            std::ifstream in(path, std::ios::binary);
            ASSERT_TRUE(in.good());
            const std::vector<char> b {std::istreambuf_iterator<char>(in), {}};
            ASSERT_GT(b.size(), 44u);
            EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
            EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
            EXPECT_EQ(le16(b, 20), 1); // PCM
            EXPECT_EQ(le16(b, 34), 16);
            EXPECT_GE(le32(b, 24), 8000u);
            // A fifth of a second at least: a word or a tone, not an empty file.
            EXPECT_GT(b.size(), 44 + le32(b, 28) / 5);
        }
    }
}

} // namespace
