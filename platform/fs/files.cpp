#include "platform/fs/files.h"

#include "platform/diag/problem_log.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

std::string executablePath()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, n);
    // The kernel marks a program file that was replaced while it runs; the program still lives at
    // that path (its folder and the names of its logs stay the same).
    const std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0 &&
        access(path.c_str(), F_OK) != 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::optional<std::string> readFile(const std::string &path, std::uintmax_t maxBytes)
{
    // Without blocking: opening a FIFO for reading would wait for a writer that never comes.
    ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return std::nullopt;
    std::string data;
    data.resize(st.st_size);
    const std::int64_t done = fd.readAt(data.data(), data.size(), 0);
    if (done < 0)
        return std::nullopt;
    data.resize(static_cast<size_t>(done));
    return data;
}

bool copyRest(const ScopedFd &from, const ScopedFd &to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(from.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!to.writeAll(buffer, static_cast<size_t>(n)))
            return false;
    }
}

std::optional<std::string> writeTarget(const std::string &path)
{
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (hops == 40 || n <= 0) {
            logProblem("writeTarget(" + path + "): its symbolic links cannot be followed");
            return std::nullopt;
        }
        const std::string next(link, static_cast<size_t>(n));
        const size_t slash = target.find_last_of('/');
        target =
            next.front() == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    if (target != path) {
        static std::mutex mutex;
        static std::set<std::string> told;
        std::lock_guard lock(mutex);
        if (told.insert(path).second)
            logProblem(path + " is a symbolic link: it stays, and " + target + " is written in its place");
    }
    return target;
}

bool writeFileAtomically(const std::string &linkOrPath, std::string_view contents)
{
    const std::optional<std::string> target = writeTarget(linkOrPath);
    if (!target)
        return false;
    const std::string &path = *target;
    std::string temp = path + ".tmp-XXXXXX";
    ScopedFd fd(mkstemp(temp.data()));
    if (!fd.valid()) {
        logProblem("writeFileAtomically(" + path + "): " + std::strerror(errno));
        return false;
    }
    struct stat old {};
    mode_t mode = 0644;
    if (stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    fchmod(fd.get(), mode);
    // The data must be on disk before the name points at it, or a power cut can leave an empty file.
    bool ok = fd.writeAll(contents.data(), contents.size()) && fsync(fd.get()) == 0;
    int savedErrno = errno;
    if (close(fd.release()) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        logProblem("writeFileAtomically(" + path + "): " + std::strerror(savedErrno));
        return false;
    }
    syncFolderOf(path);
    return true;
}

void syncFolderOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    ScopedFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        fsync(dir.get());
}

bool folderWritable(const std::string &folder)
{
    std::string probe = (folder.empty() ? std::string(".") : folder) + "/.write-probe-XXXXXX";
    ScopedFd fd(mkstemp(probe.data()));
    if (!fd.valid())
        return false;
    unlink(probe.c_str());
    return true;
}

std::optional<std::string> resolveStoredName(const std::string &base, std::string_view storedName)
{
    std::string name(storedName);
    for (char &c : name)
        if (c == '\\')
            c = '/';
    bool refused = name.empty() || name[0] == '/' || (name.size() > 1 && name[1] == ':');
    if (!refused) {
        for (const auto &part : fs::path(name))
            if (part == "..")
                refused = true;
    }
    if (refused) {
        logProblem("Refused stored name \"" + std::string(storedName) + "\"");
        return std::nullopt;
    }
    std::string result = base;
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result + name;
}

std::optional<std::string> findFileNoCase(const std::string &folder, std::string_view name)
{
    std::string dir = folder.empty() ? std::string(".") : folder;
    if (dir.back() != '/')
        dir += '/';
    std::string exact = dir + std::string(name);
    if (access(exact.c_str(), F_OK) == 0)
        return exact;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        std::string entryName = entry.path().filename().string();
        if (entryName.size() == name.size() && strncasecmp(entryName.c_str(), name.data(), name.size()) == 0)
            return dir + entryName;
    }
    return std::nullopt;
}

} // namespace platform
