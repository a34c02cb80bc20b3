#pragma once

// Installation mode: the receiving half of the self-upgrade. A new copy of the program, started by
// the old instance with its process id and installation folder, ends the old instance, copies the
// files named by dll.txt and bin.txt from its own folder into the installation folder and starts
// the installed program. No window; User.ini only gets the installed versions. Main thread, before
// the application object.

#include <string>
#include <vector>

namespace ferlio {

// The installed program's file name inside the installation folder.
extern const char *const kProgramFileName;

// args: the command-line parameters without the program name. False: start normally. True:
// installation mode ran (or was refused) and the process ends now; that is whenever there are
// two or more parameters.
bool RunUpgrade(const std::vector<std::string> &args);

// Carries out source + listName + ".txt": a line ending in '\' (or '/') is a folder to create
// under target, any other non-empty line a file to copy from source to target, overwriting. A
// line that is absolute or climbs out with ".." is refused with a log line. True when every line
// was carried out, or when the list does not exist. The files are copied beside the installation
// first (temp/upgrade.stage/, keeping the mode bits of the source file) and then put in place as
// one install a kill cannot split (update/install_journal.h); the version of the list that
// temp/bin/Update.ini names is recorded in the installation's User.ini [Update] once it is whole.
// RunUpgrade does the same for dll.txt and bin.txt together.
bool CopyUpgradeFiles(const std::string &source, const std::string &target, const std::string &listName);

} // namespace ferlio
