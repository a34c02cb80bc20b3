#include "mainwindow/tests/read_only_folder.h"

#include "platform/fs/scoped_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ferlio::testing {
namespace {

std::string failure(const std::string &step)
{
    return step + ": " + std::strerror(errno);
}

bool canCreateFileIn(const std::string &folder)
{
    std::string probe = folder + "/.probe-XXXXXX";
    platform::ScopedFd fd(mkstemp(probe.data()));
    if (!fd.valid())
        return false;
    unlink(probe.c_str());
    return true;
}

bool writeProcFile(const char *path, const std::string &text)
{
    platform::ScopedFd fd(open(path, O_WRONLY | O_CLOEXEC));
    return fd.valid() && fd.writeAll(text.data(), text.size());
}

// The folder bound onto itself and that mount made read-only, seen by this thread only. The flags
// that a namespace of lesser rights may not clear (nosuid, nodev, noexec, atime) are kept.
bool bindReadOnly(const std::string &folder, std::string &why)
{
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0) {
        why = failure("statvfs");
        return false;
    }
    unsigned long kept = 0;
    for (const auto &[has, flag] :
         {std::pair {ST_NOSUID, MS_NOSUID}, std::pair {ST_NODEV, MS_NODEV}, std::pair {ST_NOEXEC, MS_NOEXEC},
          std::pair {ST_NOATIME, MS_NOATIME}, std::pair {ST_NODIRATIME, MS_NODIRATIME},
          std::pair {ST_RELATIME, MS_RELATIME}})
        if (st.f_flag & has)
            kept |= flag;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = failure("making / private");
        return false;
    }
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why = failure("bind mount");
        return false;
    }
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | kept, nullptr) != 0) {
        why = failure("read-only remount");
        umount2(folder.c_str(), MNT_DETACH);
        return false;
    }
    return true;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : folder_(std::move(folder))
{
    if (takeWriteBits())
        way_ = Way::Modes;
    else if (mountReadOnly())
        way_ = Way::Mount;
}

void ReadOnlyFolder::restore()
{
    if (way_ == Way::Mount)
        umount2(folder_.c_str(), MNT_DETACH);
    std::error_code ec;
    for (const auto &[path, perms] : modes_)
        fs::permissions(path, perms, fs::perm_options::replace, ec);
    modes_.clear();
    way_ = Way::None;
}

bool ReadOnlyFolder::takeWriteBits()
{
    std::error_code ec;
    std::vector<fs::path> paths {folder_};
    for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path());
    for (const fs::path &path : paths) {
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec || fs::is_symlink(status))
            continue;
        modes_.emplace_back(path, status.permissions());
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ec);
    }
    if (!canCreateFileIn(folder_))
        return true;
    restore();
    reason_ = "write bits do not stop this process";
    return false;
}

bool ReadOnlyFolder::mountReadOnly()
{
    std::string why;
    if (unshare(CLONE_NEWNS) != 0)
        why = failure("mount namespace");
    else if (bindReadOnly(folder_, why))
        return true;
    reason_ += "; " + why;

    // A user namespace may be made only by a process of one thread; the user keeps its own ids.
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        why = failure("user namespace");
    else if (!writeProcFile("/proc/self/setgroups", "deny") ||
             !writeProcFile("/proc/self/uid_map", uid + " " + uid + " 1") ||
             !writeProcFile("/proc/self/gid_map", gid + " " + gid + " 1"))
        why = failure("mapping the user");
    else if (bindReadOnly(folder_, why))
        return true;
    reason_ += "; " + why;
    return false;
}

} // namespace ferlio::testing
