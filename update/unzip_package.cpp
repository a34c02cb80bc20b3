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

} // namespace

bool UnZipFile(const std::string &zipFile, const std::string &destDir)
{
    return unzip(zipFile, destDir, nullptr);
}

bool UnZipFileToDir(const std::string &zipFile, const std::string &destDir, std::vector<std::string> &names)
{
    names.clear();
    return unzip(zipFile, destDir, &names) && !names.empty();
}

} // namespace ferlio
