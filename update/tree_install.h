#pragma once

// Moves every file of a staging folder to the same place under a destination folder, all or
// nothing. Every target is checked first: each folder on the way must be a real folder (not a
// file or a link) or missing, and each target a regular file or missing. Replaced files are kept
// in the backup folder until every move is done; when a move fails, the moved files are taken
// back, the replaced ones restored and the folders made on the way removed. The staging and
// backup folders must lie on the destination's file system. False with a log line when anything
// was refused or rolled back. One thread per call.

#include <string>

namespace ferlio {

bool MoveTreeAllOrNothing(const std::string &staging, const std::string &destDir,
                          const std::string &backupDir);

} // namespace ferlio
