#include "mainwindow/installation_mode.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"
#include "platform/process/processes.h"
#include "platform/text/line_list.h"
#include "update/install_journal.h"
#include "update/update_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ferlio {

const char *const kProgramFileName = "Ferlio";

namespace {

constexpr int terminatePauseMs = 1000;
constexpr int terminateWaitMs = 2000;

std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool isDirectory(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A running executable cannot be overwritten in place, and a reader must never see half a file:
// the copy goes to a temporary name beside the target and is renamed over it.
bool copyFileReplacing(const std::string &from, const std::string &to)
{
    platform::ScopedFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        WriteLog("UpgradeFiles: cannot read " + from, true);
        return false;
    }
    std::string temp = to + ".upgrade-XXXXXX";
    platform::ScopedFd out(mkstemp(temp.data()));
    if (out.get() < 0) {
        WriteLog("UpgradeFiles: cannot write beside " + to + ": " + std::strerror(errno), true);
        return false;
    }
    bool ok = platform::copyRest(in, out);
    ok = ok && fchmod(out.get(), st.st_mode & 07777) == 0 && fsync(out.get()) == 0;
    ok = close(out.release()) == 0 && ok;
    if (ok && rename(temp.c_str(), to.c_str()) != 0)
        ok = false;
    if (!ok) {
        WriteLog("UpgradeFiles: cannot copy " + from + " to " + to + ": " + std::strerror(errno), true);
        unlink(temp.c_str());
    }
    return ok;
}

// The files of the copy lists are first copied beside the installation (temp/upgrade.stage/), then
// put in place as one install a kill cannot split; the next start finishes or undoes one that was
// cut short.
struct UpgradeStaging {
    explicit UpgradeStaging(const std::string &target) : target(target), stage(target + "temp/upgrade.stage/")
    {
        plan.backupFolder = target + "temp/upgrade.backup/";
        plan.leftovers = {stage};
    }

    // The stage of an earlier install that the next start still has to finish or undo stays as
    // it is.
    bool open()
    {
        if (InstallPending(plan.backupFolder))
            return false;
        std::error_code ec;
        std::filesystem::remove_all(stage, ec);
        std::filesystem::create_directories(target + "temp", ec);
        return true;
    }

    // The missing folders from below target down to folder, outermost first, once each.
    void makeOnTheWay(const std::string &folder)
    {
        std::vector<std::string> missing;
        std::filesystem::path at = std::filesystem::path(folder).lexically_normal();
        if (!at.has_filename())
            at = at.parent_path();
        for (; at.string().size() >= target.size() && !isDirectory(at.string()); at = at.parent_path())
            missing.insert(missing.begin(), at.string());
        for (const std::string &path : missing)
            if (std::find(plan.folders.begin(), plan.folders.end(), path) == plan.folders.end())
                plan.folders.push_back(path);
    }

    std::string target;
    std::string stage;
    TInstallPlan plan;
};

bool stageLine(const std::string &source, UpgradeStaging &staging, const std::string &line)
{
    auto to = platform::resolveStoredName(staging.target, line);
    auto from = platform::resolveStoredName(source, line);
    auto staged = platform::resolveStoredName(staging.stage, line);
    auto backup = platform::resolveStoredName(staging.plan.backupFolder, line);
    if (!to || !from || !staged || !backup) {
        WriteLog("UpgradeFiles: refused line \"" + line + "\"", true);
        return false;
    }
    struct stat st {};
    const bool present = lstat(to->c_str(), &st) == 0;
    if (line.back() == '\\' || line.back() == '/') {
        if (present && !S_ISDIR(st.st_mode)) {
            WriteLog("UpgradeFiles: cannot create " + *to + ": a file is in its place", true);
            return false;
        }
        staging.makeOnTheWay(*to);
        return true;
    }
    if (present && !S_ISREG(st.st_mode)) {
        WriteLog("UpgradeFiles: cannot replace " + *to + ": it is not a file", true);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(*staged).parent_path(), ec);
    if (!copyFileReplacing(*from, *staged))
        return false;
    staging.makeOnTheWay(std::filesystem::path(*to).parent_path().string());
    staging.plan.moves.push_back({*staged, *to, present ? *backup : std::string()});
    return true;
}

// Stages every line of source + listName + ".txt" that can be; true when every one could, or when
// the list does not exist.
bool stageList(const std::string &source, UpgradeStaging &staging, const std::string &listName)
{
    const std::string listFile = withSlash(source) + listName + ".txt";
    if (access(listFile.c_str(), F_OK) != 0)
        return true;
    try {
        auto text = platform::readFile(listFile);
        if (!text)
            throw std::runtime_error("cannot read " + listFile);
        std::vector<std::string> lines = platform::splitLines(*text);
        size_t index = 0;
        while (index < lines.size()) {
            if (lines[index].empty() || stageLine(source, staging, lines[index]))
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
            else
                ++index;
        }
        if (!lines.empty())
            return false;
        // Recorded in User.ini only once the files are in place.
        const std::string version =
            platform::IniFile(withSlash(source) + kUpgradeVersionsFile).readString("Update", listName);
        if (!version.empty())
            staging.plan.versions.push_back({staging.target + "User.ini", listName, version});
        return true;
    } catch (const std::exception &e) {
        LogException("UpgradeFiles", e);
        return false;
    }
}

} // namespace

bool CopyUpgradeFiles(const std::string &source, const std::string &target, const std::string &listName)
{
    UpgradeStaging staging(withSlash(target));
    if (!staging.open())
        return false;
    const bool staged = stageList(source, staging, listName);
    return RunInstallPlan(staging.plan) && staged;
}

bool RunUpgrade(const std::vector<std::string> &args)
{
    if (args.size() < 2)
        return false;
    char *end = nullptr;
    errno = 0;
    long pid = std::strtol(args[0].c_str(), &end, 10);
    // Not a 32-bit number counts as 0. A negative number names no process: it has "already ended".
    if (args[0].empty() || *end != '\0' || errno != 0 || pid == 0 || pid < INT32_MIN || pid > INT32_MAX)
        return true;
    const std::string target = withSlash(args[1]);
    if (!isDirectory(target))
        return true;
    const std::string source = GetAppPath();
    const std::string installed = target + kProgramFileName;
    switch (
        platform::terminateIfRunning(static_cast<pid_t>(pid), installed, terminatePauseMs, terminateWaitMs)) {
    case platform::TerminateResult::StillRunning:
        WriteLog("Upgrade cancelled: process " + std::to_string(pid) + " did not end", true);
        return true;
    case platform::TerminateResult::Failed:
        WriteLog("Upgrade cancelled: process " + std::to_string(pid) + " could not be ended", true);
        return true;
    case platform::TerminateResult::NotRunning:
    case platform::TerminateResult::Ended:
        break;
    }
    UpgradeStaging staging(target);
    if (!staging.open())
        return true;
    const bool staged = stageList(source, staging, "dll") && stageList(source, staging, "bin");
    if (RunInstallPlan(staging.plan) && staged)
        platform::startDetached(installed, {}, {});
    return true;
}

} // namespace ferlio
