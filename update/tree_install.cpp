/*
 * Turns a staging folder into one TInstallPlan and hands it to RunInstallPlan. The code here only
 * reads the file system: it collects the staged files, checks where each would go, then lists the
 * folders to create, the moves and the backup paths. A refusal during the checks therefore leaves
 * the destination as it was. The checks have to come before the plan is built, because the plan
 * treats a target that exists as a regular file to back up.
 */
#include "update/tree_install.h"

#include "foundation/log.h"

#include <filesystem>
#include <set>
#include <unistd.h>
#include <vector>

namespace ferlio {
namespace {

namespace fs = std::filesystem;

// Not following a final link; a missing file is "not found", not an error.
fs::file_status linkStatus(const fs::path &path)
{
    // When the status cannot be read, its type is none, for which fs::exists is false too, so
    // callers see such a path as missing.
    std::error_code ignored;
    return fs::symlink_status(path, ignored);
}

// The files of the staging folder, relative to it; false when it holds anything else.
bool stagedFiles(const fs::path &staging, std::vector<fs::path> &files, std::string &why)
{
    std::error_code error;
    if (!fs::exists(staging, error))
        return true; // an archive without entries
    for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        // A link is reported as a link, not as what it points to, so a staged link is refused even
        // when it leads to a regular file.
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
    // For "a/b/c.dat" this checks destDir/a, then destDir/a/b. A link to a folder is refused as
    // well, since files moved through it would land elsewhere.
    for (const fs::path &part : relative.parent_path()) {
        at /= part;
        const fs::file_status status = linkStatus(at);
        if (fs::exists(status) && !fs::is_directory(status))
            return at.string() + " is not a folder";
        // Nothing can exist below a missing folder, so the rest of the path needs no check.
        if (!fs::exists(status))
            break;
    }
    const fs::path target = destDir / relative;
    const fs::file_status status = linkStatus(target);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return target.string() + " is not a file";
    const fs::path parent = target.parent_path();
    // Moving a file in or out needs write access to its folder, not to the file. A missing parent
    // is skipped here because the plan creates it.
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

} // namespace

bool MoveTreeAllOrNothing(const std::string &staging, const std::string &destDir,
                          const std::string &backupDir, const std::vector<TInstallPlan::Version> &versions)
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
    TInstallPlan plan;
    plan.backupFolder = backupDir;
    plan.versions = versions;
    plan.leftovers = {staging};
    // The set keeps a folder shared by several files from being planned twice, while the vector
    // keeps the order, parents before children.
    std::set<fs::path> planned;
    const auto makeOnTheWay = [&](const fs::path &folder) {
        if (!fs::exists(linkStatus(folder)) && planned.insert(folder).second)
            plan.folders.push_back(folder.string());
    };
    if (!files.empty()) {
        std::vector<fs::path> above;
        fs::path dest = fs::path(destDir).lexically_normal();
        // "/opt/app/" has no filename and becomes "/opt/app"; otherwise the walk below would list
        // the same folder under two spellings.
        if (!dest.has_filename())
            dest = dest.parent_path();
        // Climbs from the destination to the first folder that exists, putting each missing one in
        // front. A relative path ends when it is empty, an absolute one at the root, which is its
        // own parent.
        for (fs::path at = dest; !at.empty() && !fs::exists(linkStatus(at)); at = at.parent_path()) {
            above.insert(above.begin(), at);
            if (at == at.parent_path())
                break;
        }
        for (const fs::path &folder : above)
            makeOnTheWay(folder);
    }
    for (const fs::path &relative : files) {
        for (const fs::path &folder : missingFolders(destDir, relative))
            makeOnTheWay(folder);
        const fs::path target = fs::path(destDir) / relative;
        // An empty backup path marks a target that does not exist yet. An existing "Data/a.dat" is
        // planned to go to backupDir/Data/a.dat.
        plan.moves.push_back(
            {(fs::path(staging) / relative).string(), target.string(),
             fs::exists(linkStatus(target)) ? (fs::path(backupDir) / relative).string() : ""});
    }
    return RunInstallPlan(plan);
}

} // namespace ferlio
