#pragma once

// A channel-data package meets the user's tree. The package brings the system groups; the user's
// groups survive it:
// - the personal groups (keys -99 to -51: Favourites, Recently Played) keep the user's top-level
//   line and file; a package line for such a key gives way to the user's, and a personal line the
//   package lacks is kept;
// - a system group whose file the user changed since it was shipped (its SHA-256 differs from the
//   record of the last package, treeshipped.dat) keeps the user's file, and its line when the
//   package no longer names that file. Without a record (a folder from before records were kept)
//   only the personal groups are known to be the user's.
// Any thread; the folders must not change meanwhile.

#include <functional>
#include <string>
#include <string_view>

namespace ferlio {

// The record's text for the group files that the treesys.dat of dataFolder names: one line
// "<SHA-256> <file name>" per system group file present, CR LF after each.
std::string ShippedGroupsRecord(const std::string &dataFolder);

// The package's top-level lines merged with the user's by the rules above; changedByUser tells
// whether a group file is the user's.
std::string MergeSystemTree(std::string_view packageTree, std::string_view userTree,
                            const std::function<bool(const std::string &file)> &changedByUser);

// Readies a data package unpacked into stagedData (its data folder) for installing over
// dataFolder: files of the user's groups are taken out of it, its treesys.dat is merged with the
// user's and the new record is put beside it. False with the reason when that fails.
bool MeetUserGroups(const std::string &stagedData, const std::string &dataFolder, std::string &why);

} // namespace ferlio
