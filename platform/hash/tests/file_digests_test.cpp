/*
 * Checks both digests of a three-byte file against known values, and a missing path.
 */
#include "platform/hash/file_digests.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using platform::Digest;

TEST(FileDigests, EveryDigestAskedInItsOrderAndNothingForAMissingFile)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/p.zip";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path, std::ios::binary) << "abc";
    const std::string md5 = "900150983CD24FB0D6963F7D28E17F72";
    const std::string sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // SHA-256 comes first here, the reverse of the enum's order.
    EXPECT_EQ(platform::fileDigestsHex(path, {Digest::Sha256, Digest::Md5}),
              (std::vector<std::string> {sha256, md5}));
    EXPECT_EQ(platform::fileDigestsHex(path, {Digest::Md5}), (std::vector<std::string> {md5}));
    EXPECT_FALSE(platform::fileDigestsHex(path + ".missing", {Digest::Md5, Digest::Sha256}).has_value());
}

} // namespace
