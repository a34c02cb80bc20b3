#include "update/unzip_package.h"

#include "foundation/log.h"
#include "update/zip/unzipper.h"

#include <algorithm>
#include <filesystem>

namespace ferlio {
namespace {

bool unzip(const std::string &zipFile, const std::string &destDir, std::vector<std::string> *names)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(zipFile, error)) {
        WriteLog("No package to unpack: " + zipFile, true);
        return false;
    }
    try {
        TUnZipper unzipper;
        unzipper.SetZipName(zipFile);
        unzipper.SetDestDir(destDir);
        unzipper.OverwriteMode = TOverwriteMode::Always;
        unzipper.RecreateDirs = true;
        unzipper.DoAll = true;
        unzipper.DoProcessMessages = false;
        unzipper.ReadZip();
        unzipper.UnZip();
        if (names) {
            for (int i = 0; i < unzipper.Count(); ++i) {
                std::string name = unzipper.FullName(i);
                std::replace(name.begin(), name.end(), '/', '\\');
                names->push_back(name);
            }
        }
        if (unzipper.FailedCount() > 0) {
            WriteLog(std::to_string(unzipper.FailedCount()) + " entries of " + zipFile +
                         " were not extracted",
                     true);
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        LogException("UnZipFile(" + zipFile + ")", e);
        return false;
    }
}

// Moves every file of the staging folder to the same place under destDir, replacing what is there.
bool moveTree(const std::string &staging, const std::string &destDir)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::exists(staging, error))
        return true; // an archive without entries
    for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        const fs::path target = fs::path(destDir) / fs::relative(it->path(), staging, error);
        if (it->is_directory(error))
            fs::create_directories(target, error);
        else
            fs::rename(it->path(), target, error);
        if (error) {
            WriteLog("Cannot install " + target.string() + ": " + error.message(), true);
            return false;
        }
    }
    return !error;
}

} // namespace

bool UnZipFile(const std::string &zipFile, const std::string &destDir)
{
    // A package is installed whole or not at all: unpacked beside the archive first, moved into
    // place only when every entry came out right.
    const std::string staging = zipFile + ".unpack/";
    std::error_code error;
    std::filesystem::remove_all(staging, error);
    const bool ok = unzip(zipFile, staging, nullptr) && moveTree(staging, destDir);
    std::filesystem::remove_all(staging, error);
    return ok;
}

bool UnZipFileToDir(const std::string &zipFile, const std::string &destDir, std::vector<std::string> &names)
{
    names.clear();
    return unzip(zipFile, destDir, &names) && !names.empty();
}

} // namespace ferlio
