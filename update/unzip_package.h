#pragma once

// Unpacking of update packages, all or nothing: every entry is first checked against the rules of
// its package kind (a package with one entry out of place is refused whole), the archive is then
// unpacked into zipFile + ".unpack/", and its files are moved under destDir only when every entry
// came out right; when a move fails, the files moved so far are put back as they were. Execute
// bits are kept only where the kind allows them. Returns false when the archive is missing,
// damaged or refused, or an entry could not be extracted or installed, with a log line. Never
// throws. One thread per call; calls for the same files must not overlap.

#include "update/install_journal.h"
#include "update/package_rules.h"

#include <string>
#include <vector>

namespace ferlio {

// versions are recorded in User.ini [Update] when, and only when, the package is installed whole.
bool UnZipFile(const std::string &zipFile, const std::string &destDir,
               TPackageKind kind = TPackageKind::DataFolder, const std::string &language = {},
               const std::vector<TInstallPlan::Version> &versions = {});

// Also lists the full stored name of every entry, with '\' between folders ("Script\a.dat", and
// "Script\" for a folder entry). The list is cleared first; an archive without entries gives false.
bool UnZipFileToDir(const std::string &zipFile, const std::string &destDir, std::vector<std::string> &names,
                    TPackageKind kind = TPackageKind::DataFolder);

} // namespace ferlio
