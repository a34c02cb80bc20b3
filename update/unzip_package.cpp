/*
 * Takes a package from zip file to installed files in a fixed chain: read the archive, check its
 * entries, extract into a staging folder beside the zip, adjust the staged files, then pass them
 * to MoveTreeAllOrNothing. Both public functions run through install() and differ in whether they
 * collect entry names or record versions. A refused entry, a failed extraction or an exception
 * gives false, and the staging folder is removed on the way out in each of these cases.
 */
#include "update/unzip_package.h"

#include "foundation/log.h"
#include "update/shipped_groups.h"
#include "update/tree_install.h"
#include "update/zip/unzipper.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace ferlio {
namespace {

namespace fs = std::filesystem;

// Every entry of the archive checked against the kind's rules before anything is written.
bool entriesAllowed(const TUnZipper &unzipper, const std::string &zipFile, TPackageKind kind,
                    const std::string &language)
{
    // The first refused entry ends the check. EntryRefusal's reason is logged after the word "is",
    // so its texts have to read on from there.
    for (int i = 0; i < unzipper.Count(); ++i) {
        const std::string why = EntryRefusal(kind, language, unzipper.Entry(i));
        if (!why.empty()) {
            WriteLog("The package " + zipFile + " is refused: \"" + unzipper.FullName(i) + "\" is " + why,
                     true);
            return false;
        }
    }
    return true;
}

// Works on the staged files, before the move, so that installed files arrive with their final
// mode.
void dropExecuteBits(const std::string &staging, TPackageKind kind)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string stored = fs::relative(it->path(), staging, error).generic_string();
        struct stat st {};
        // The mask clears the three execute bits and cuts off the file type bits that st_mode also
        // carries: 0755 becomes 0644.
        if (!KeepsExecuteBits(kind, stored) && ::stat(it->path().c_str(), &st) == 0)
            ::chmod(it->path().c_str(), st.st_mode & 07666);
    }
}

// Only channel data is concerned; other kinds pass at once. It compares the same Data/<language>/
// folder in staging and destination, so it has to run before the move replaces the installed
// files.
bool meetUserGroups(const std::string &staging, const std::string &destDir, TPackageKind kind,
                    const std::string &language)
{
    if (kind != TPackageKind::ChannelData)
        return true;
    const std::string data = "Data/" + language + "/";
    // "/opt/app" gains a slash, but an empty destDir stays empty: adding one would turn a relative
    // path into one from the root.
    const std::string dest = destDir.empty() || destDir.back() == '/' ? destDir : destDir + "/";
    std::string why;
    if (MeetUserGroups(staging + "/" + data, dest + data, why))
        return true;
    WriteLog("The data package is not installed: " + why, true);
    return false;
}

bool install(const std::string &zipFile, const std::string &destDir, TPackageKind kind,
             const std::string &language, std::vector<std::string> *names,
             const std::vector<TInstallPlan::Version> &versions)
{
    std::error_code error;
    if (!fs::is_regular_file(zipFile, error)) {
        WriteLog("No package to unpack: " + zipFile, true);
        return false;
    }
    const std::string staging = zipFile + ".unpack";
    // Everything found in staging gets moved, so files left by an interrupted run would be
    // installed along with this package.
    fs::remove_all(staging, error);
    bool ok = false;
    try {
        TUnZipper unzipper;
        unzipper.SetZipName(zipFile);
        unzipper.SetDestDir(staging);
        unzipper.OverwriteMode = TOverwriteMode::Always;
        unzipper.RecreateDirs = true;
        unzipper.DoAll = true;
        unzipper.DoProcessMessages = false;
        unzipper.ReadZip();
        // The names are collected before the rules are applied, so the caller gets them even when
        // the package is then refused.
        if (names) {
            for (int i = 0; i < unzipper.Count(); ++i) {
                std::string name = unzipper.FullName(i);
                std::replace(name.begin(), name.end(), '/', '\\');
                names->push_back(name);
            }
        }
        if (entriesAllowed(unzipper, zipFile, kind, language)) {
            unzipper.UnZip();
            // One failed entry is enough to stop the install, even if all the others were
            // extracted.
            if (unzipper.FailedCount() > 0) {
                WriteLog(std::to_string(unzipper.FailedCount()) + " entries of " + zipFile +
                             " were not extracted",
                         true);
            } else {
                dropExecuteBits(staging, kind);
                // The move runs only if the user groups were met. Staging and backup both lie
                // beside the zip, so the zip has to be on the destination's file system.
                ok = meetUserGroups(staging, destDir, kind, language) &&
                     MoveTreeAllOrNothing(staging, destDir, zipFile + ".backup", versions);
            }
        }
    } catch (const std::exception &e) {
        // ok is still false when anything above throws, so an exception ends as an ordinary
        // failure.
        LogException("UnZipFile(" + zipFile + ")", e);
    }
    fs::remove_all(staging, error);
    return ok;
}

} // namespace

bool UnZipFile(const std::string &zipFile, const std::string &destDir, TPackageKind kind,
               const std::string &language, const std::vector<TInstallPlan::Version> &versions)
{
    return install(zipFile, destDir, kind, language, nullptr, versions);
}

bool UnZipFileToDir(const std::string &zipFile, const std::string &destDir, std::vector<std::string> &names,
                    TPackageKind kind)
{
    names.clear();
    // install() has to run first, as it fills the list that is then tested. An empty archive can
    // install without error, and only this test makes it false.
    return install(zipFile, destDir, kind, {}, &names, {}) && !names.empty();
}

} // namespace ferlio
