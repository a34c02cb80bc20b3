#pragma once

// An install as one step a kill cannot split. Before the first move, the plan (the folders to make,
// each staged file's move onto its target with the replaced file set aside in a backup place, and
// the installed versions to record in User.ini [Update]) is written to a journal beside the backup
// folder (<backup folder>.journal, written whole or not at all). The versions are recorded only
// when every file is in place; the journal goes last. A start that finds a journal finishes the
// install when every staged file is still at hand, else puts every replaced file back: the folder
// is then wholly new with its versions recorded, or wholly old with the old ones. A second
// termination signal waits while the moves run. Paths are absolute and may not hold a line break
// or a TAB. One install at a time per backup folder; any thread.

#include <functional>
#include <string>
#include <vector>

namespace ferlio {

struct TInstallPlan {
    struct Move {
        std::string staged;
        std::string target;
        std::string backup; // "" when nothing is replaced
    };
    struct Version {
        std::string iniFile; // User.ini
        std::string key;     // of [Update]
        std::string value;
    };
    // Holds every Move::backup. The install empties it first and removes it with the leftovers;
    // its journal is <backupFolder>.journal.
    std::string backupFolder;
    std::vector<std::string> folders; // made on the way, outermost first
    std::vector<Move> moves;
    std::vector<Version> versions;
    std::vector<std::string> leftovers; // folders removed once the install is whole or undone
};

// Carries out the plan. False, with a log line, when a step failed; everything is then as before,
// but for a replaced file that could not be put back: it stays in its backup place, named by the
// journal, for the next start to put back. Refused, with nothing changed, while an earlier
// install's journal stands on the same backup folder (InstallPending).
bool RunInstallPlan(const TInstallPlan &plan);

// True, with a log line, while the journal of an earlier install on backupFolder stands: the next
// start still has to finish or undo it, so neither that folder nor the staged files the journal
// names may be cleared or refilled before. A caller that stages its files before RunInstallPlan
// asks first.
bool InstallPending(const std::string &backupFolder);

// Finishes or undoes every install a kill interrupted, from the journals in folder (temp/ of the
// application folder). Returns the targets that were completed.
std::vector<std::string> FinishInterruptedInstalls(const std::string &folder);

// Tests end the process at a chosen step: hook(n) runs before the n-th change of the install
// (each rename, the version record, the journal's removal), counted from 1.
void SetInstallStepHookForTesting(std::function<void(int step)> hook);

} // namespace ferlio
