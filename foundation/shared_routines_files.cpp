#include "foundation/shared_routines.h"

#include "foundation/log.h"
#include "platform/fs/file_times.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ferlio {
namespace {

void sortNoCase(std::vector<std::string> &names)
{
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
}

bool copyTree(const fs::path &source, const fs::path &target)
{
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) {
        WriteLog("CopyDirTree: cannot create " + target.string() + ": " + ec.message(), true);
        return false;
    }
    bool ok = true;
    for (const auto &entry : fs::directory_iterator(source, ec)) {
        const fs::path to = target / entry.path().filename();
        std::error_code entryError;
        if (entry.is_symlink(entryError))
            continue;
        if (entry.is_directory(entryError)) {
            ok = copyTree(entry.path(), to) && ok;
        } else if (entry.is_regular_file(entryError)) {
            fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, entryError);
            if (!entryError) {
                struct stat st {};
                if (stat(to.c_str(), &st) == 0)
                    chmod(to.c_str(), (st.st_mode & 07777) | S_IWUSR);
            } else {
                WriteLog("CopyDirTree: cannot copy " + entry.path().string() + ": " + entryError.message(),
                         true);
                ok = false;
            }
        }
    }
    if (ec) {
        WriteLog("CopyDirTree: cannot read " + source.string() + ": " + ec.message(), true);
        return false;
    }
    return ok;
}

} // namespace

long long GetFileSizeByName(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

DateTime GetFileTimeOfKind(const std::string &path, int kind)
{
    auto times = platform::readFileTimes(path);
    if (!times)
        return 0;
    switch (kind) {
    case ftCreation:
        return platform::localDateTimeFromFileTime(times->creation);
    case ftLastAccess:
        return platform::localDateTimeFromFileTime(times->lastAccess);
    case ftLastWrite:
        return platform::localDateTimeFromFileTime(times->lastWrite);
    default:
        return 0;
    }
}

DateTime GetFileDateTime(const std::string &path)
{
    return GetFileTimeOfKind(path, ftLastWrite);
}

bool SetFileDateTime(const std::string &path, DateTime /*creation*/, DateTime access, DateTime write)
{
    return platform::writeFileTimes(path, platform::fileTimeFromLocalDateTime(access),
                                    platform::fileTimeFromLocalDateTime(write));
}

bool SetFileAllTimes(const std::string &path, DateTime time)
{
    return SetFileDateTime(path, time, time, time);
}

bool DeleteDirTree(const std::string &path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        WriteLog("DeleteDirTree(" + path + "): " + ec.message(), true);
        return false;
    }
    return true;
}

bool DeleteFolder(const std::string &path)
{
    std::error_code ec;
    if (path.empty() || !fs::exists(fs::symlink_status(path, ec)))
        return false;
    return DeleteDirTree(path);
}

bool CopyDirTree(const std::string &source, const std::string &target)
{
    return copyTree(source, target);
}

void GetFolderFiles(const std::string &folder, std::vector<std::string> &list)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        std::error_code entryError;
        if (!name.empty() && name[0] != '.' && !entry.is_directory(entryError))
            names.push_back(name);
    }
    sortNoCase(names);
    std::string base = folder;
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    for (const auto &name : names)
        list.push_back(base + "/" + name);
}

int GetSubFolders(const std::string &path, std::vector<std::string> *list)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(path, ec)) {
        std::error_code entryError;
        if (entry.is_directory(entryError))
            names.push_back(entry.path().filename().string());
    }
    sortNoCase(names);
    if (list)
        list->insert(list->end(), names.begin(), names.end());
    return static_cast<int>(names.size());
}

} // namespace ferlio
