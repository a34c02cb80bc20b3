#include "platform/fs/files.h"

#include "platform/diag/problem_log.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        close(fd);
        return std::nullopt;
    }
    std::string data;
    data.resize(st.st_size);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    close(fd);
    data.resize(done);
    return data;
}

bool writeFileAtomically(const std::string &path, std::string_view contents)
{
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        logProblem("writeFileAtomically(" + path + "): " + std::strerror(errno));
        return false;
    }
    struct stat old {};
    mode_t mode = 0644;
    if (stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    fchmod(fd, mode);
    size_t done = 0;
    bool ok = true;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    int savedErrno = errno;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        logProblem("writeFileAtomically(" + path + "): " + std::strerror(savedErrno));
    }
    return ok;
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
