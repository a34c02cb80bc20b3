#pragma once

// What in a data folder belongs to the user and never to a package: the user's channel table and
// tree (datauser.*, treeuser.*, tree_user*), the Favourites and Recently Played groups, the old
// single tree file (its user groups are moved into treeuser.dat at the next load) and the record
// of what the last data package shipped. Names compare without regard to letter case. Any thread.

#include <string_view>

namespace ferlio {

// Whether a single file name (no folder part) is one of the user's files.
bool IsUserFileName(std::string_view name);

// Whether any part of a stored name ('/' between folders) is one of the user's file names: a
// package must not bring one, nor a folder in its place or around it.
bool NamesUserFile(std::string_view storedName);

} // namespace ferlio
