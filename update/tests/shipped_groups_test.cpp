// A channel-data package meets the user's tree: the system groups are the package's, the groups
// the user fills or changed stay the user's.

#include "update/shipped_groups.h"

#include "foundation/app_paths.h"
#include "platform/fs/files.h"
#include "update/download/tests/download_test_support.h"
#include "update/tests/zip_fixture.h"
#include "update/unzip_package.h"
#include "update/update_signature.h"

namespace {

using namespace ferlio;
using ferlio::test::BuildZip;

// The tests install into the eng data folder, whose paths data() builds; data("") gives the folder
// itself with its trailing slash.
class ShippedGroupsTest : public ferlio::test::DownloadTest {
protected:
    std::string data(const std::string &name) const { return path("Data/eng/" + name); }
};

// The same update runs twice, with and without a record. Only the line of the changed country
// group may differ between the two results.
TEST_F(ShippedGroupsTest, AnUpdateBringsNewSystemGroupsAndKeepsTheUsersGroups)
{
    // The numbers and names tell the versions apart: 5 and Old stand in what the user has, 7 and
    // New in what the package brings.
    const std::string genre1 = "1/-1/1/By Genre\r\n\t0/-1/5/Old\r\n";
    const std::string genre2 = "1/-1/1/By Genre\r\n\t0/-1/7/New\r\n";
    const std::string country1 = "1/-1/2/By Country\r\n\t0/-1/5/Old\r\n";
    const std::string countryChanged = country1 + "\t0/-1/9/Pasted by the user\r\n";
    const std::string favorites = "9/-1/-99/Favorites\r\n\t0/-1/5/Old\r\n";
    // The third number is the group's key: -99 and -97 lie in the personal range, while 1 and 2
    // are system groups.
    const std::string tree1 = "1/-1/1/By Genre=treegenre.dat\r\n9/-1/-99/Favorites=treefavorites.dat\r\n"
                              "9/-1/-97/Recent=treerecent.dat\r\n1/-1/2/By Country=treecountry.dat\r\n";
    // The package drops the country group, adds one by language and names its own favourites file.
    const std::string tree2 = "1/-1/1/By Genre=treegenre.dat\r\n9/-1/-99/Favourites=fav2.dat\r\n"
                              "9/-1/-97/Recent=treerecent.dat\r\n1/-1/3/By Language=treelanguage.dat\r\n";
    // treerecent.dat is named by both trees but exists neither here nor in the user's folder; its
    // line must survive all the same.
    const std::string package =
        BuildZip({{"Data/eng/treesys.dat", tree2},
                  {"Data/eng/treegenre.dat", genre2},
                  {"Data/eng/fav2.dat", "9/-1/-99/Favourites\r\n\t0/-1/1/Shipped\r\n"},
                  {"Data/eng/treelanguage.dat", "1/-1/3/By Language\r\n"}});
    const struct {
        const char *name;
        bool record; // the folder came with a record of what was shipped
    } cases[] = {{"with a record", true}, {"from before records", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty folder, so that the record and files of the first case do not reach
        // the second.
        std::filesystem::remove_all(path("Data"));
        write(data("treesys.dat"), tree1);
        write(data("treegenre.dat"), genre1);
        write(data("treecountry.dat"), country1);
        if (c.record) {
            // The record must be taken before the edits below: it holds the hash of country1, so
            // the later countryChanged no longer matches and counts as the user's.
            ASSERT_TRUE(
                platform::writeFileAtomically(data(kShippedGroupsFile), ShippedGroupsRecord(data(""))));
        }
        // What the user did since.
        write(data("treecountry.dat"), countryChanged);
        write(data("treefavorites.dat"), favorites);
        write(path("temp/data_eng.zip"), package);

        ASSERT_TRUE(UnZipFile(path("temp/data_eng.zip"), root() + "/", TPackageKind::ChannelData, "eng"));

        EXPECT_EQ(read(data("treegenre.dat")), genre2);
        EXPECT_EQ(read(data("treelanguage.dat")), "1/-1/3/By Language\r\n");
        EXPECT_EQ(read(data("treefavorites.dat")), favorites);
        // The package's line for key -99 gives way to the user's, so the file it names must not be
        // installed either.
        EXPECT_FALSE(exists(data("fav2.dat")));
        // The file survives in both cases, since the package has none of that name; without a
        // record it merely loses its line.
        EXPECT_EQ(read(data("treecountry.dat")), countryChanged);
        // Without a record nothing tells the changed group from an old shipped one: it is not shown.
        EXPECT_EQ(read(data("treesys.dat")),
                  "1/-1/1/By Genre=treegenre.dat\r\n9/-1/-99/Favorites=treefavorites.dat\r\n"
                  "9/-1/-97/Recent=treerecent.dat\r\n1/-1/3/By Language=treelanguage.dat\r\n" +
                      std::string(c.record ? "1/-1/2/By Country=treecountry.dat\r\n" : ""));
        // The new record lists the package's system groups in the order of its tree. The kept
        // treecountry.dat is not in it, although its line may be in treesys.dat, and neither are
        // the personal groups.
        EXPECT_EQ(read(data(kShippedGroupsFile)), ferlio::Sha256Hex(genre2) + " treegenre.dat\r\n" +
                                                      ferlio::Sha256Hex("1/-1/3/By Language\r\n") +
                                                      " treelanguage.dat\r\n");
    }
}

// The counterpart of the changed group: a file whose hash still equals the record is the package's
// to replace.
TEST_F(ShippedGroupsTest, AGroupTheUserLeftAsShippedIsReplaced)
{
    write(data("treesys.dat"), "1/-1/1/By Genre=treegenre.dat\r\n");
    write(data("treegenre.dat"), "1/-1/1/By Genre\r\n");
    // Nothing is edited after this, so the recorded hash still fits treegenre.dat when the package
    // arrives.
    ASSERT_TRUE(platform::writeFileAtomically(data(kShippedGroupsFile), ShippedGroupsRecord(data(""))));
    write(path("temp/data_eng.zip"),
          BuildZip({{"Data/eng/treesys.dat", "1/-1/1/By Genre=treegenre.dat\r\n"},
                    {"Data/eng/treegenre.dat", "1/-1/1/By Genre\r\n\t0/-1/3/A\r\n"}}));
    ASSERT_TRUE(UnZipFile(path("temp/data_eng.zip"), root() + "/", TPackageKind::ChannelData, "eng"));
    EXPECT_EQ(read(data("treegenre.dat")), "1/-1/1/By Genre\r\n\t0/-1/3/A\r\n");
}

} // namespace
