#pragma once

// Files and paths. Paths inside the program use '/'. Every function here reports failure through
// its result and never throws. Thread-safe.

#include "platform/fs/scoped_fd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The running executable's full path, from /proc/self/exe; also after its file was replaced.
std::string executablePath();

// The whole file, or nothing when it is missing, unreadable, not a regular file or larger than
// maxBytes.
std::optional<std::string> readFile(const std::string &path, std::uintmax_t maxBytes = 64u << 20);

// Replaces the file as a whole: writes a temporary file beside it and renames it over the old one,
// so that readers see the old or the new contents, never a mix, also after a power cut (the file is
// synced before the rename and its folder after it). The mode bits of an existing file are kept.
// A symbolic link stays: the file it leads to is replaced (see writeTarget). Returns false on
// failure, with a log line; the old file is then left as it was.
bool writeFileAtomically(const std::string &path, std::string_view contents);

// The file that a write of path changes: path itself, or where its chain of symbolic links leads,
// also when nothing is there yet. The first time a path leads elsewhere it is said in the log.
// Nothing (with a log line) for links that lead in a circle.
std::optional<std::string> writeTarget(const std::string &path);

// Makes a rename, creation or removal in the file's folder durable.
void syncFolderOf(const std::string &path);

// Whether a file can be made in folder: false on a read-only file system or folder.
bool folderWritable(const std::string &folder);

// Copies what is left of from into to, from their current positions. True when everything was read
// and written (errno tells the failure otherwise).
bool copyRest(const ScopedFd &from, const ScopedFd &to);

// A relative name as data files store it ("a\\b.txt", "a/b.txt") turned into a path below base.
// Refused (nothing returned, with a log line) when it is empty, absolute, has a drive letter or
// climbs out with "..".
std::optional<std::string> resolveStoredName(const std::string &base, std::string_view storedName);

// The existing entry of folder whose name equals name without regard to letter case; the exact
// name wins. Nothing when there is none. Used for shipped files (skins, languages, sounds).
std::optional<std::string> findFileNoCase(const std::string &folder, std::string_view name);

} // namespace platform
