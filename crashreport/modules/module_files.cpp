/*
 * File size, deletion and display-text helpers for module data; failed file calls come back as 0
 * or false.
 */
#include "crashreport/modules/module_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace crashtrap {

std::uint64_t GetFileSizeOf(const std::string &fileName)
{
    struct stat info {};
    return stat(fileName.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

bool DeleteFileForce(const std::string &fileName)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so the link's target is not made writable; unlink
    // removes the link itself.
    if (lstat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
        chmod(fileName.c_str(), info.st_mode | S_IWUSR);
    return unlink(fileName.c_str()) == 0;
}

std::string SizeText(std::uint64_t bytes)
{
    return std::to_string((bytes + 512) / 1024) + " Kb";
}

std::string VersionTextX(std::string_view version)
{
    const size_t first = version.find('.');
    // npos is passed on as it is, since npos + 1 would wrap to 0 and search from the start.
    const size_t second = first == std::string_view::npos ? first : version.find('.', first + 1);
    if (second == std::string_view::npos)
        return std::string(version);
    return std::string(version.substr(0, second + 1)) + "x";
}

std::string PathText(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

} // namespace crashtrap
