/*
 * Runs a table of entry names through EntryRefusal, where a non-empty text means that the entry is
 * refused and an empty one that it may be installed. entry() first splits each name into the
 * folder and file name that the rules look at.
 */
#include "update/package_rules.h"
#include "update/user_files.h"

#include <gtest/gtest.h>

namespace {

using namespace ferlio;

// The last slash stays with the folder: "Data/eng/data.dat" gives "Data/eng/" and "data.dat". A
// folder entry such as "Data/eng/" gets an empty file name, and a name without a slash an empty
// folder.
TZipHeaderInfo entry(const std::string &name)
{
    TZipHeaderInfo info;
    const std::size_t slash = name.find_last_of('/');
    info.folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    info.fileName = slash == std::string::npos ? name : name.substr(slash + 1);
    return info;
}

// The user's files, and files or folders named like them at any depth, are never a data package's.
TEST(PackageRules, NoDataPackageEntryNamesOrHoldsAUserFile)
{
    // ChannelData names start at the program's root, DataFolder names at the data folder itself,
    // hence no "Data/eng/" there. The mixed-case rows, such as DataUser.idx, require that case
    // makes no difference.
    const struct {
        TPackageKind kind;
        const char *name;
        bool refused;
    } cases[] = {
        {TPackageKind::ChannelData, "Data/eng/", false},
        {TPackageKind::ChannelData, "Data/eng/treesys.dat", false},
        {TPackageKind::ChannelData, "Data/eng/treegenre.dat", false},
        {TPackageKind::ChannelData, "Data/eng/data.dat", false},
        {TPackageKind::ChannelData, "Data/eng/datauser.dat", true},
        {TPackageKind::ChannelData, "Data/eng/treeuser.dat/", true},
        {TPackageKind::ChannelData, "Data/eng/treeuser.dat/inside.dat", true},
        {TPackageKind::ChannelData, "Data/eng/DataUser.idx/", true},
        {TPackageKind::ChannelData, "Data/eng/deep/tree_user2.dat", true},
        {TPackageKind::ChannelData, "Data/eng/treefavorites.dat", true},
        {TPackageKind::ChannelData, "Data/eng/TreeRecent.dat", true},
        {TPackageKind::ChannelData, "Data/eng/tree.dat", true},
        {TPackageKind::ChannelData, "Data/eng/tree.dat/", true},
        {TPackageKind::ChannelData, "Data/eng/treeshipped.dat", true},
        {TPackageKind::ChannelData, "Data/eng/line\nbreak.dat", true},
        {TPackageKind::DataFolder, "treesys.dat", false},
        {TPackageKind::DataFolder, "sub/", false},
        {TPackageKind::DataFolder, "treeuser.dat/", true},
        {TPackageKind::DataFolder, "sub/datauser.dat", true},
        {TPackageKind::DataFolder, "treefavorites.dat/x", true},
        {TPackageKind::DataFolder, "tree.dat", true},
        {TPackageKind::Sounds, "Sound/eng/0.wav", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = EntryRefusal(c.kind, "eng", entry(c.name));
        EXPECT_EQ(!why.empty(), c.refused) << why;
    }
}

} // namespace
