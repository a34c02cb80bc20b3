#pragma once

// Unpacking of update packages: every entry of the archive under a destination folder, folders
// re-created, existing files always overwritten. A file is replaced only by a whole, checked entry.
// Returns false when the archive is missing or damaged or any file entry was not extracted, with
// a log line. Never throws. One thread per call; calls for the same files must not overlap.

#include <string>
#include <vector>

namespace ferlio {

// All or nothing: the archive is unpacked into zipFile + ".unpack/" first and its files are moved
// under destDir only when every entry was extracted.
bool UnZipFile(const std::string &zipFile, const std::string &destDir);

// Also lists the full stored name of every entry, with '\' between folders ("lib\a.so", and
// "lib\" for a folder entry). The list is cleared first; an archive without entries gives false.
bool UnZipFileToDir(const std::string &zipFile, const std::string &destDir, std::vector<std::string> &names);

} // namespace ferlio
