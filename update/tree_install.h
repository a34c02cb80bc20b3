#pragma once

// Moves every file of a staging folder to the same place under a destination folder, all or
// nothing, as one install a kill cannot split (install_journal.h): every target is checked first
// (each folder on the way must be a real folder, not a file or a link, or missing, and each target
// a regular file or missing); replaced files go to the backup folder until every move is done, and
// versions are recorded in User.ini only then. When a move fails, everything is put back as it
// was. The staging and backup folders must lie on the destination's file system; the journal is
// <backup folder>.journal. False with a log line when anything was refused or undone.

#include "update/install_journal.h"

#include <string>
#include <vector>

namespace ferlio {

bool MoveTreeAllOrNothing(const std::string &staging, const std::string &destDir,
                          const std::string &backupDir,
                          const std::vector<TInstallPlan::Version> &versions = {});

} // namespace ferlio
