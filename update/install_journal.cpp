/*
 * Installs files as a journaled transaction: the plan is written out as text, old files are
 * renamed aside and staged ones into place, then the versions are recorded and the journal is
 * removed. RunInstallPlan walks that path once; FinishInterruptedInstalls rebuilds the plan from a
 * journal and either completes the path or goes back. No progress is stored: how far a run came is
 * read from which of the staged, target and backup files exist. Both share the placing, undoing
 * and closing helpers, so a change to the order of steps affects fresh and resumed runs alike.
 */
#include "update/install_journal.h"

#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"
#include "platform/instance/termination_signals.h"
#include "platform/text/line_list.h"

#include <filesystem>
#include <optional>
#include <sstream>

namespace ferlio {
namespace {

namespace fs = std::filesystem;

// parseJournal compares the first line with this whole text, so changing it makes journals already
// on disk count as damaged.
constexpr const char *kJournalHeader = "ferlio install journal 1";
// Written as the last line: a journal cut short lacks it and is not acted upon.
constexpr const char *kJournalEnd = "end";

// A function-local static exists from its first use on, and the returned reference lets the setter
// replace the hook.
std::function<void(int)> &stepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// Numbers the changes of one run, each just before it is made. A plan with one move that replaces
// a file gives 1 for setting the old file aside, 2 for placing the new one, 3 for the versions and
// 4 for the journal's removal. Each journal finished at start has its own count, and the renames
// of an undo are not counted.
class Steps {
public:
    void next()
    {
        ++count_;
        if (stepHook())
            stepHook()(count_);
    }

private:
    int count_ = 0;
};

// Also a dangling link: it is a name a rename would replace.
bool present(const std::string &path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The folder without a final separator.
fs::path folderPath(const std::string &folder)
{
    // lexically_normal keeps a final separator, and such a path has no file name: /a/bk/ becomes
    // /a/bk through parent_path.
    fs::path path = fs::path(folder).lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

// The journal has to lie beside the folder, not in it, because the folder is deleted as a whole.
// /a/bk and /a/bk/ both give /a/bk.journal.
std::string journalOf(const std::string &backupFolder)
{
    return folderPath(backupFolder).string() + ".journal";
}

// Compares whole path components without touching the disk. For the folder /a/bk, the path /a/bk/x
// gives x and passes, while /a/bk2/x gives ../bk2/x and fails; a plain prefix test would accept
// it.
bool inFolder(const std::string &path, const std::string &folder)
{
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(folderPath(folder));
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The journal has no escaping: a TAB parts the fields and a line break the records.
bool fitsJournal(const std::string &text)
{
    return text.find_first_of("\t\r\n") == std::string::npos;
}

// Has to cover every string that journalText writes; a field added there needs its check here.
bool planFitsJournal(const TInstallPlan &plan)
{
    bool fits = fitsJournal(plan.backupFolder);
    for (const std::string &folder : plan.folders)
        fits = fits && fitsJournal(folder);
    for (const auto &move : plan.moves)
        fits = fits && fitsJournal(move.staged) && fitsJournal(move.target) && fitsJournal(move.backup);
    for (const auto &version : plan.versions)
        fits = fits && fitsJournal(version.iniFile) && fitsJournal(version.key) && fitsJournal(version.value);
    for (const std::string &leftover : plan.leftovers)
        fits = fits && fitsJournal(leftover);
    return fits;
}

// The backup folder first; a plan read back from its journal has it among its leftovers.
std::vector<std::string> leftoversOf(const TInstallPlan &plan)
{
    std::vector<std::string> leftovers = plan.leftovers;
    if (!plan.backupFolder.empty())
        leftovers.insert(leftovers.begin(), plan.backupFolder);
    return leftovers;
}

// Why the plan cannot run, or "" when it can.
std::string planRefusal(const TInstallPlan &plan)
{
    if (plan.backupFolder.empty())
        return "the plan names no backup folder";
    if (!planFitsJournal(plan))
        return "a path holds a line break or a TAB (" + journalOf(plan.backupFolder) + ")";
    // The backup folder is emptied before the moves and deleted after them. A backup elsewhere
    // would escape both, and a stale one would keep placeAll from setting its target aside.
    for (const auto &move : plan.moves)
        if (!move.backup.empty() && !inFolder(move.backup, plan.backupFolder))
            return move.backup + " lies outside the backup folder " + plan.backupFolder;
    return {};
}

// The backup folder has no record of its own but is written as the first leftover. A plan read
// back therefore has an empty backupFolder and still deletes the folder at the end.
std::string journalText(const TInstallPlan &plan)
{
    std::string text = std::string(kJournalHeader) + "\n";
    for (const std::string &folder : plan.folders)
        text += "folder\t" + folder + "\n";
    for (const auto &move : plan.moves)
        text += "move\t" + move.staged + "\t" + move.target + "\t" + move.backup + "\n";
    for (const auto &version : plan.versions)
        text += "version\t" + version.iniFile + "\t" + version.key + "\t" + version.value + "\n";
    for (const std::string &leftover : leftoversOf(plan))
        text += "leftover\t" + leftover + "\n";
    return text + kJournalEnd + "\n";
}

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        result.push_back(field);
    // getline yields no field after a final TAB, so a move without a backup would come out with
    // three fields instead of four.
    if (!line.empty() && line.back() == '\t')
        result.emplace_back();
    return result;
}

// All or nothing: one unknown or malformed record refuses the whole journal, because acting on
// part of a plan could leave a mix of old and new files. Only a move's backup and a version's
// value may be empty.
std::optional<TInstallPlan> parseJournal(const std::string &text)
{
    const std::vector<std::string> lines = platform::splitLines(text);
    if (lines.size() < 2 || lines.front() != kJournalHeader || lines.back() != kJournalEnd)
        return std::nullopt;
    TInstallPlan plan;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> f = fields(lines[i]);
        if (f.size() == 2 && f[0] == "folder" && !f[1].empty())
            plan.folders.push_back(f[1]);
        else if (f.size() == 4 && f[0] == "move" && !f[1].empty() && !f[2].empty())
            plan.moves.push_back({f[1], f[2], f[3]});
        else if (f.size() == 4 && f[0] == "version" && !f[1].empty() && !f[2].empty())
            plan.versions.push_back({f[1], f[2], f[3]});
        else if (f.size() == 2 && f[0] == "leftover" && !f[1].empty())
            plan.leftovers.push_back(f[1]);
        else
            return std::nullopt;
    }
    return plan;
}

// Can be repeated after an interruption: a stored value equal to the new one is not written again.
void recordVersions(const TInstallPlan &plan)
{
    for (const auto &version : plan.versions) {
        // The highest version seen stays.
        platform::IniFile ini(version.iniFile);
        if (ini.readString("Update", version.key) < version.value)
            ini.writeString("Update", version.key, version.value);
    }
}

// Moved onto its target: the staged file is gone, the target there, and the replaced file set aside.
bool placed(const TInstallPlan::Move &move)
{
    return !present(move.staged) && present(move.target) && (move.backup.empty() || present(move.backup));
}

// Places every staged file; when resuming, a staged file no longer there was placed before. False
// with the reason when one could not be placed.
bool placeAll(const TInstallPlan &plan, bool resuming, Steps &steps, std::string &why)
{
    std::error_code error;
    for (const auto &move : plan.moves) {
        if (resuming && !present(move.staged))
            continue;
        // A kill between the two renames leaves the old file in its backup place and no target; a
        // resumed run then skips this part and only places the staged file. A target that does not
        // exist yet has nothing to set aside.
        if (!move.backup.empty() && !present(move.backup) && present(move.target)) {
            steps.next();
            fs::rename(move.target, move.backup, error);
            if (error) {
                why = "cannot set " + move.target + " aside: " + error.message();
                return false;
            }
        }
        steps.next();
        fs::rename(move.staged, move.target, error);
        if (error) {
            why = "cannot place " + move.target + ": " + error.message();
            return false;
        }
    }
    return true;
}

// Puts every replaced file back and takes the placed ones away; false when a replaced file could
// not be put back (it then stays in its backup place).
bool undoAll(const TInstallPlan &plan)
{
    bool restored = true;
    std::error_code error;
    // Works from what is on disk, so it copes with a move done fully, by half or not at all. A
    // move stopped after its first rename does not count as placed, and its backup simply goes
    // back. One failure does not stop the loop; the other files are still restored.
    for (auto move = plan.moves.rbegin(); move != plan.moves.rend(); ++move) {
        if (placed(*move))
            fs::remove(move->target, error);
        if (!move->backup.empty() && present(move->backup)) {
            fs::rename(move->backup, move->target, error);
            restored = restored && !error;
        }
    }
    // Innermost first, the reverse of how they were made, since a folder that still holds another
    // cannot be removed.
    for (auto folder = plan.folders.rbegin(); folder != plan.folders.rend(); ++folder)
        fs::remove(*folder, error); // only when empty
    return restored;
}

// The journal goes before the backups. In the other order, a kill in between would leave a journal
// whose replacing moves no longer count as placed, and a finished install would be taken for a
// broken one. Leftovers that survive a kill here no longer have a journal naming them.
void closeJournal(const TInstallPlan &plan, const std::string &journal, Steps &steps)
{
    steps.next();
    std::error_code error;
    fs::remove(journal, error);
    platform::syncFolderOf(journal);
    for (const std::string &leftover : leftoversOf(plan))
        fs::remove_all(leftover, error);
}

// Undoes the install. The journal and what it set aside go only when every replaced file is back:
// otherwise they stay for the next start, which tries again.
void undoAndClose(const TInstallPlan &plan, const std::string &journal, Steps &steps)
{
    if (undoAll(plan)) {
        closeJournal(plan, journal, steps);
        return;
    }
    WriteLog("Some replaced files could not be put back; they stay where " + journal +
                 " names them, and the next start tries again",
             true);
}

bool finishOrUndo(const TInstallPlan &plan, const std::string &journal, Steps &steps)
{
    // Looks at every move before changing anything: each needs its staged file or has to be placed
    // already. If one has neither, going on could not complete the install, so it goes straight to
    // the undo.
    bool atHand = true;
    for (const auto &move : plan.moves)
        atHand = atHand && (present(move.staged) || placed(move));
    std::string why = "a staged file is missing";
    if (atHand && placeAll(plan, true, steps, why)) {
        steps.next();
        recordVersions(plan);
        closeJournal(plan, journal, steps);
        return true;
    }
    WriteLog("The interrupted install of " + journal + " cannot be finished (" + why + "); it is undone",
             true);
    undoAndClose(plan, journal, steps);
    return false;
}

} // namespace

// Only the journal's existence counts, not its content. One set aside as .damaged has another name
// and no longer blocks an install.
bool InstallPending(const std::string &backupFolder)
{
    const std::string journal = journalOf(backupFolder);
    if (!present(journal))
        return false;
    WriteLog("Cannot install: " + journal + " still names replaced files to put back", true);
    return true;
}

bool RunInstallPlan(const TInstallPlan &plan)
{
    // These checks come before the first change on disk, so a refusal needs no undo.
    const std::string refusal = planRefusal(plan);
    if (!refusal.empty()) {
        WriteLog("Cannot install: " + refusal, true);
        return false;
    }
    if (InstallPending(plan.backupFolder))
        return false;
    // What an earlier install left there is stale, and a stale backup would keep its target from
    // being set aside.
    std::error_code error;
    fs::remove_all(plan.backupFolder, error);
    if (error) {
        WriteLog("Cannot install: cannot empty " + plan.backupFolder + ": " + error.message(), true);
        return false;
    }
    const std::string journal = journalOf(plan.backupFolder);
    // A second signal must not end the process between two moves.
    platform::TerminationGuard guard;
    // From here on a kill can be recovered from. Nothing has been moved yet, so a failed write can
    // return without undoing.
    if (!platform::writeFileAtomically(journal, journalText(plan)))
        return false;
    Steps steps;
    std::string why;
    bool ok = true;
    // create_directory makes one level only, hence the outermost-first order of the list.
    for (const std::string &folder : plan.folders) {
        if (!present(folder) && !fs::create_directory(folder, error)) {
            why = "cannot create " + folder + ": " + error.message();
            ok = false;
            break;
        }
    }
    // Backups may lie in subfolders of the backup folder, and a rename does not create the folders
    // it needs.
    for (const auto &move : plan.moves) {
        if (ok && !move.backup.empty() && !fs::is_directory(fs::path(move.backup).parent_path(), error) &&
            !fs::create_directories(fs::path(move.backup).parent_path(), error)) {
            why = "cannot create the backup folder of " + move.target + ": " + error.message();
            ok = false;
        }
    }
    ok = ok && placeAll(plan, false, steps, why);
    if (!ok) {
        WriteLog("Cannot install: " + why + "; the install is undone", true);
        undoAndClose(plan, journal, steps);
        return false;
    }
    steps.next();
    recordVersions(plan);
    closeJournal(plan, journal, steps);
    return true;
}

std::vector<std::string> FinishInterruptedInstalls(const std::string &folder)
{
    std::vector<std::string> journals;
    std::error_code error;
    // The names are collected first because the loop below renames and deletes entries of this
    // same folder. A folder that cannot be opened gives an empty list.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".journal" && it->is_regular_file(error))
            journals.push_back(it->path().string());
    std::vector<std::string> completed;
    for (const std::string &file : journals) {
        const std::optional<std::string> text = platform::readFile(file);
        const std::optional<TInstallPlan> plan = text ? parseJournal(*text) : std::nullopt;
        if (!plan) {
            WriteLog("The install journal " + file + " cannot be read; it is kept as " + file + ".damaged",
                     true);
            std::error_code ignored;
            // The new name ends in .damaged, so later starts do not pick the file up again.
            fs::rename(file, file + ".damaged", ignored);
            continue;
        }
        platform::TerminationGuard guard;
        Steps steps;
        // An undone install adds nothing to the result.
        if (finishOrUndo(*plan, file, steps)) {
            WriteLog("An interrupted install was finished (" + file + ")", true);
            for (const auto &move : plan->moves)
                completed.push_back(move.target);
        }
    }
    return completed;
}

void SetInstallStepHookForTesting(std::function<void(int step)> hook)
{
    stepHook() = std::move(hook);
}

} // namespace ferlio
