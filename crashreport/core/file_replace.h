#pragma once

// Replaces a file as a whole: the data go to a temporary file in the same folder, which is renamed over
// the old file, so an interruption leaves either the old or the new file, never a cut one. With `flush`
// the data reach the disk before the rename, which costs a few milliseconds. Returns false on failure
// (the old file is then untouched). Any thread.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace crashtrap {

bool WriteFileReplacing(const std::string &name, std::string_view data, bool flush = false);
// The same for data given in pieces, written one after the other without joining them first.
bool WriteFileReplacing(const std::string &name, std::span<const std::string_view> pieces,
                        bool flush = false);

} // namespace crashtrap
