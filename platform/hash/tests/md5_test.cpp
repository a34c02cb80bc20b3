/*
 * Checks the MD5 functions against the published vectors, feeds the same data in pieces and whole,
 * and digests a small file and a missing one.
 */
#include "platform/hash/md5.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(Md5, Rfc1321Vectors)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto &[input, digest] : cases)
        EXPECT_EQ(platform::md5Hex(input), digest) << input;
}

TEST(Md5, PiecesGiveTheSameDigestAsOneCall)
{
    std::string data(100000, '\0');
    // The i / 251 term shifts the pattern by one every 251 bytes, so the data does not simply
    // repeat every 256.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    platform::Md5 md5;
    // The steps run 1, 4, 13, 40, 121, 110 and so on; the + 1 keeps them from reaching 0, which
    // would never end the loop. substr cuts the last piece to what is left.
    for (std::size_t pos = 0, step = 1; pos < data.size(); pos += step, step = step * 3 % 127 + 1)
        md5.update(std::string_view(data).substr(pos, step));
    EXPECT_EQ(md5.finishHex(), platform::md5Hex(data));
}

TEST(Md5, FileDigestAndMissingFile)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/p.zip";
    std::ofstream(path, std::ios::binary) << "abc";
    EXPECT_EQ(platform::fileMd5Hex(path).value(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_FALSE(platform::fileMd5Hex(path + ".missing").has_value());
}

} // namespace
