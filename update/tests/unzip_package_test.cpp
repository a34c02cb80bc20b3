/*
 * Runs the two unpacking calls over one table of archives and compares their results, the listed
 * names and the files left behind. For each row the loop writes the archive and an older
 * data/b.dat, then calls UnZipFile and UnZipFileToDir in turn on the same folder. They differ only
 * for an archive with no entries, which the first accepts and the second does not.
 */
#include "update/unzip_package.h"

#include "update/download/tests/download_test_support.h"
#include "update/tests/zip_fixture.h"

namespace {

using namespace ferlio::test;

class UnzipPackageTest : public DownloadTest {};

TEST_F(UnzipPackageTest, ResultsAndNamesOfEachArchive)
{
    FixtureEntry badCrc {"data/b.dat", "new b"};
    // The contents do not have checksum 1, so this entry fails while data/a.dat beside it is
    // intact.
    badCrc.crcOverride = 1;
    struct Case {
        const char *name;
        std::string bytes;
        bool ok;     // of both calls
        bool listOk; // of UnZipFileToDir alone
        std::vector<std::string> names;
    } cases[] = {
        {"good",
         BuildZip({{"data/a.dat", "new a"}, {"data/sub/", ""}, {"top.txt", "t"}}),
         true,
         true,
         {"data\\a.dat", "data\\sub\\", "top.txt"}},
        // No entries: nothing fails, but the list the caller installs from is empty.
        {"empty file", "", true, false, {}},
        {"one bad entry",
         BuildZip({{"data/a.dat", "new a"}, badCrc}),
         false,
         false,
         {"data\\a.dat", "data\\b.dat"}},
        {"damaged", "PK\3\4 not really a zip", false, false, {}},
    };
    for (const auto &c : cases) {
        const std::string archive = path(std::string(c.name) + ".zip");
        write(archive, c.bytes);
        const std::string dest = path(std::string("dest/") + c.name);
        write(dest + "/data/b.dat", "old b");
        EXPECT_EQ(ferlio::UnZipFile(archive, dest), c.ok) << c.name;
        // A package is installed whole or not at all.
        EXPECT_EQ(exists(dest + "/data/a.dat"), c.ok && c.listOk) << c.name;
        EXPECT_FALSE(exists(archive + ".unpack")) << c.name;
        // The seeded name must be gone afterwards, even when the call fails: the list is replaced,
        // not added to. After a failure it still holds the names of the entries found.
        std::vector<std::string> names = {"stale"};
        EXPECT_EQ(ferlio::UnZipFileToDir(archive, dest, names), c.ok && c.listOk) << c.name;
        EXPECT_EQ(names, c.names) << c.name;
        // A failed entry keeps the installed file.
        EXPECT_EQ(read(dest + "/data/b.dat"), "old b") << c.name;
    }
    EXPECT_NE(errorLog().find("were not extracted"), std::string::npos);

    std::vector<std::string> names = {"stale"};
    EXPECT_FALSE(ferlio::UnZipFile(path("missing.zip"), path("m")));
    EXPECT_FALSE(ferlio::UnZipFileToDir(path("missing.zip"), path("m"), names));
    EXPECT_TRUE(names.empty());
}

} // namespace
