#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/exception_info.h"
#include "crashreport/capture/helper_channel.h"
#include "crashreport/os/scoped_fd.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

extern char **environ;

namespace crashtrap {
namespace {

constexpr std::string_view kHeader = "CTHELPER 3\n";
constexpr auto kLastExceptionKind = static_cast<std::uint8_t>(TExceptionKind::Handled);

// Each field: its name, a blank, the byte count, a line feed, the bytes, a line feed.
void putField(std::string &out, std::string_view name, std::string_view value)
{
    out.append(name).append(" ").append(std::to_string(value.size())).append("\n");
    out.append(value).append("\n");
}

bool takeField(std::string_view &in, std::string_view name, std::string &value)
{
    const auto lineEnd = in.find('\n');
    if (lineEnd == std::string_view::npos)
        return false;
    const std::string_view line = in.substr(0, lineEnd);
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ' ')
        return false;
    std::size_t size = 0;
    for (char c : line.substr(name.size() + 1)) {
        if (c < '0' || c > '9' || size > (std::size_t(1) << 40))
            return false;
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    in.remove_prefix(lineEnd + 1);
    if (in.size() < size + 1 || in[size] != '\n')
        return false;
    value.assign(in.substr(0, size));
    in.remove_prefix(size + 1);
    return true;
}

// The whole text must be a decimal number no greater than `maximum`.
template <typename T> bool takeNumber(const std::string &text, T maximum, T &value)
{
    unsigned long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n > maximum)
        return false;
    value = static_cast<T>(n);
    return true;
}

bool takeFlag(const std::string &text, bool &value)
{
    if (text != "0" && text != "1")
        return false;
    value = text == "1";
    return true;
}

// The file's bytes, only when it is a regular file: a FIFO or a device in its place never blocks us.
bool readRegularFile(const std::string &fileName, std::string &content)
{
    const ScopedFd fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool startedAsHelper()
{
    std::string line;
    if (!readRegularFile("/proc/self/cmdline", line))
        return false;
    const auto first = line.find('\0');
    if (first == std::string::npos)
        return false;
    const std::string second = line.substr(first + 1, line.find('\0', first + 1) - first - 1);
    const char *argv[] = {line.c_str(), second.c_str()};
    const bool twoArguments = line.find('\0', first + 1) == line.size() - 1;
    return twoArguments && !HelperHandOverFile(2, argv).empty();
}

} // namespace

std::string WriteHelperHandOver(const THelperHandOver &h, const std::string &folder)
{
    std::string out(kHeader);
    putField(out, "report", h.Report);
    putField(out, "log", h.LogFileName);
    putField(out, "module", h.ModuleFileName);
    putField(out, "screenshot", h.ScreenshotFile);
    putField(out, "webpage", h.LastWebPageFile);
    putField(out, "title", h.ApplicationTitle);
    putField(out, "process", std::to_string(h.ProcessId));
    putField(out, "kind", std::to_string(h.Kind));
    putField(out, "unhandled", h.Unhandled ? "1" : "0");
    putField(out, "duplicate", h.Duplicate ? "1" : "0");
    putField(out, "dialog", std::to_string(h.DialogType));
    putField(out, "custom", h.CustomMessage);
    putField(out, "count", std::to_string(h.ProcessedCount));
    putField(out, "save", h.SavePending ? "1" : "0");
    putField(out, "message", h.ExceptionMessage);
    putField(out, "channel", h.Channel ? "1" : "0");

    std::string name = folder + "/CrashTrapHelper.XXXXXX";
    ScopedFd fd(::mkstemp(name.data())); // mode 0600, a new file
    if (!fd.valid())
        return {};
    std::string_view rest = out;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n <= 0) {
            fd.reset();
            ::unlink(name.c_str());
            return {};
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return name;
}

bool ReadHelperHandOver(const std::string &fileName, THelperHandOver &handOver)
{
    std::string all;
    if (!readRegularFile(fileName, all))
        return false;
    std::string_view in = all;
    if (in.substr(0, kHeader.size()) != kHeader)
        return false;
    in.remove_prefix(kHeader.size());
    THelperHandOver h;
    std::string process, kind, unhandled, duplicate, dialog, count, save, channel;
    if (!takeField(in, "report", h.Report) || !takeField(in, "log", h.LogFileName) ||
        !takeField(in, "module", h.ModuleFileName) || !takeField(in, "screenshot", h.ScreenshotFile) ||
        !takeField(in, "webpage", h.LastWebPageFile) || !takeField(in, "title", h.ApplicationTitle) ||
        !takeField(in, "process", process) || !takeField(in, "kind", kind) ||
        !takeField(in, "unhandled", unhandled) || !takeField(in, "duplicate", duplicate) ||
        !takeField(in, "dialog", dialog) || !takeField(in, "custom", h.CustomMessage) ||
        !takeField(in, "count", count) || !takeField(in, "save", save) ||
        !takeField(in, "message", h.ExceptionMessage) || !takeField(in, "channel", channel) || !in.empty())
        return false;
    if (!takeNumber<std::uint32_t>(process, UINT32_MAX, h.ProcessId) ||
        !takeNumber<std::uint8_t>(kind, kLastExceptionKind, h.Kind) ||
        !takeNumber<std::uint8_t>(dialog, 3, h.DialogType) ||
        !takeNumber<std::uint32_t>(count, UINT32_MAX, h.ProcessedCount) ||
        !takeFlag(unhandled, h.Unhandled) || !takeFlag(duplicate, h.Duplicate) ||
        !takeFlag(save, h.SavePending) || !takeFlag(channel, h.Channel))
        return false;
    handOver = std::move(h);
    return true;
}

std::string HelperHandOverFile(int argc, const char *const *argv)
{
    if (argc != 2 || !argv[1] || std::strncmp(argv[1], kHelperArgument, std::strlen(kHelperArgument)) != 0)
        return {};
    return argv[1] + std::strlen(kHelperArgument);
}

bool IsHelperProcess()
{
    // Asked by each installer before main; the command line a process started with does not change.
    static const bool helper = startedAsHelper();
    return helper;
}

int RunHelperProcess(const std::string &handOverFile, const std::string &executable,
                     const THelperAnswer &answer, const std::function<void()> &whileWaiting)
{
    const std::string program = executable.empty() ? "/proc/self/exe" : executable;
    const std::string argument = kHelperArgument + handOverFile;
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(argument.c_str()), nullptr};
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return kHelperFailed;
    ScopedFd ours(ends[0]), theirs(ends[1]);
    if (theirs.get() == kHelperChannelFd) // dup2 onto itself would leave it closed on exec
        theirs.reset(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kHelperChannelFd + 1));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), kHelperChannelFd);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    theirs.reset();
    if (spawned != 0)
        return kHelperFailed;
    const std::optional<int> choice = ServeHelperChannel(ours.get(), pid, answer, whileWaiting);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return choice.value_or(kHelperFailed);
}

} // namespace crashtrap
