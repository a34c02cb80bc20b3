#include "update/tree_install.h"

#include "foundation/log.h"

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace ferlio {
namespace {

namespace fs = std::filesystem;

// Not following a final link; a missing file is "not found", not an error.
fs::file_status linkStatus(const fs::path &path)
{
    std::error_code ignored;
    return fs::symlink_status(path, ignored);
}

struct Move {
    fs::path target;
    fs::path backup; // empty when nothing was replaced
    bool placed = false;
};

// The files of the staging folder, relative to it; false when it holds anything else.
bool stagedFiles(const fs::path &staging, std::vector<fs::path> &files, std::string &why)
{
    std::error_code error;
    if (!fs::exists(staging, error))
        return true; // an archive without entries
    for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (fs::is_regular_file(status))
            files.push_back(fs::relative(it->path(), staging, error));
        else if (!fs::is_directory(status)) {
            why = it->path().string() + " is not a file";
            return false;
        }
    }
    if (error)
        why = error.message();
    return !error;
}

// Why a staged file cannot go to destDir / relative, or "" when it can.
std::string targetRefusal(const fs::path &destDir, const fs::path &relative)
{
    std::error_code error;
    fs::path at = destDir;
    for (const fs::path &part : relative.parent_path()) {
        at /= part;
        const fs::file_status status = linkStatus(at);
        if (fs::exists(status) && !fs::is_directory(status))
            return at.string() + " is not a folder";
        if (!fs::exists(status))
            break;
    }
    const fs::path target = destDir / relative;
    const fs::file_status status = linkStatus(target);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return target.string() + " is not a file";
    const fs::path parent = target.parent_path();
    if (fs::exists(parent, error) && ::access(parent.c_str(), W_OK) != 0)
        return parent.string() + " is not writable";
    return {};
}

// The folders on the way to target that do not exist yet, outermost first.
std::vector<fs::path> missingFolders(const fs::path &destDir, const fs::path &relative)
{
    std::vector<fs::path> missing;
    fs::path at = destDir;
    for (const fs::path &part : relative.parent_path()) {
        at /= part;
        if (!fs::exists(linkStatus(at)))
            missing.push_back(at);
    }
    return missing;
}

// False when a replaced file could not be put back (it then stays in the backup folder).
bool rollBack(std::vector<Move> &moves, const std::vector<fs::path> &createdFolders)
{
    bool restored = true;
    std::error_code error;
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        if (move->placed)
            fs::remove(move->target, error);
        if (!move->backup.empty()) {
            fs::rename(move->backup, move->target, error);
            restored = restored && !error;
        }
    }
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder)
        fs::remove(*folder, error); // only when empty
    return restored;
}

} // namespace

bool MoveTreeAllOrNothing(const std::string &staging, const std::string &destDir,
                          const std::string &backupDir)
{
    std::vector<fs::path> files;
    std::string why;
    if (!stagedFiles(staging, files, why)) {
        WriteLog("Cannot install from " + staging + ": " + why, true);
        return false;
    }
    for (const fs::path &relative : files) {
        why = targetRefusal(destDir, relative);
        if (!why.empty()) {
            WriteLog("Cannot install " + relative.string() + ": " + why + "; nothing installed", true);
            return false;
        }
    }
    std::error_code error;
    fs::remove_all(backupDir, error);
    if (!files.empty() && !fs::is_directory(destDir, error) && !fs::create_directories(destDir, error)) {
        WriteLog("Cannot create " + destDir + ": " + error.message() + "; nothing installed", true);
        return false;
    }
    std::vector<Move> moves;
    std::vector<fs::path> createdFolders;
    for (const fs::path &relative : files) {
        Move move {fs::path(destDir) / relative, {}, false};
        for (const fs::path &folder : missingFolders(destDir, relative)) {
            if (!fs::create_directory(folder, error))
                break;
            createdFolders.push_back(folder);
        }
        if (!error && fs::exists(linkStatus(move.target))) {
            const fs::path backup = fs::path(backupDir) / relative;
            fs::create_directories(backup.parent_path(), error);
            if (!error)
                fs::rename(move.target, backup, error);
            if (!error)
                move.backup = backup;
        }
        if (!error) {
            fs::rename(fs::path(staging) / relative, move.target, error);
            move.placed = !error;
        }
        moves.push_back(move);
        if (error) {
            WriteLog("Cannot install " + move.target.string() + ": " + error.message() +
                         "; the package is rolled back",
                     true);
            if (rollBack(moves, createdFolders))
                fs::remove_all(backupDir, error);
            else
                WriteLog("Some replaced files could not be put back; they are kept in " + backupDir, true);
            return false;
        }
    }
    fs::remove_all(backupDir, error);
    return true;
}

} // namespace ferlio
