/*
 * Stamps each text with process id, local time and sometimes a thread id, and appends it to files
 * named after the executable. WriteLog is the way in for every line: it runs the first-use step
 * once, takes the lock, and hands the text to appendLine, which gets the finished line from
 * formatLine. An error goes to the error file first and then to the main file too. Both
 * LogException forms only build a text and end in WriteLog. The once flag, the lock and the two
 * ids share one heap object, so a test starts over by swapping that object.
 */
#include "foundation/log.h"

#include "foundation/app_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/scoped_fd.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace ferlio {
namespace {

constexpr off_t maxLogSize = 4 * 1024 * 1024;

struct LogState {
    std::once_flag once;
    // Keeps the lines of one process whole and in the same order in both files, also on file
    // systems where appends are not atomic.
    std::mutex writing;
    // Both ids are set inside call_once, which makes them visible to each thread that comes
    // through WriteLog afterwards.
    pid_t processId = 0;
    pid_t firstThreadId = 0;
};

// Never freed: threads that outlive main (a clock still speaking, a library's own thread) may
// still write a line while the process's static objects are being destroyed.
LogState *state = new LogState;

// "/opt/x/player.bin" gives "player", and a name without a dot stays whole. Without a slash, rfind
// returns npos and adding 1 wraps to 0, so the whole text is kept.
std::string exeBaseName()
{
    std::string exe = platform::executablePath();
    std::string name = exe.substr(exe.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A file of exactly 4194304 bytes stays, one byte more removes it. A missing file makes stat fail
// and is left alone.
void deleteIfTooLarge(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_size > maxLogSize) {
        chmod(path.c_str(), 0644);
        unlink(path.c_str());
    }
}

// The thread that writes the first line becomes the "first thread", whether or not it is the main
// one. The sizes are checked only here, so a file may grow past the limit later in the run.
void firstUse()
{
    state->processId = getpid();
    state->firstThreadId = gettid();
    deleteIfTooLarge(LogFileName());
    deleteIfTooLarge(ErrorLogFileName());
}

// Seconds and milliseconds come from the same clock reading, so they cannot disagree at a second's
// edge.
std::string formatLine(const std::string &text)
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    char head[80];
    pid_t thread = gettid();
    int n;
    // The first thread's lines have a second space where others carry their id. The longer form
    // takes 46 characters with a four-digit year, well inside head, so n is the true length of the
    // text.
    if (thread == state->firstThreadId)
        n = std::snprintf(head, sizeof head, "[%.8x] %.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d  ",
                          static_cast<unsigned>(state->processId), local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    else
        n = std::snprintf(head, sizeof head, "[%.8x] %.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d [%.8x] ",
                          static_cast<unsigned>(state->processId), local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                          static_cast<unsigned>(thread));
    std::string line(head, n);
    line += text;
    line += "\r\n";
    return line;
}

// Opening by name each time means that a file deleted during the run is created again by the next
// line.
bool appendLine(const std::string &path, const std::string &text)
{
    const platform::ScopedFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file.valid()) {
        // A read-only application folder must not swallow the program's diagnostics.
        int err = errno;
        // errno was copied first because formatting can change it. The closing CR LF is cut off so
        // that the reason stands on the same line: "ab\r\n" becomes "ab".
        std::string line = formatLine(text);
        std::fprintf(stderr, "%s (cannot write %s: %s)\n", line.substr(0, line.size() - 2).c_str(),
                     path.c_str(), std::strerror(err));
        return false;
    }
    std::string line = formatLine(text);
    // One write, so that a line of another process never lands inside this one.
    return write(file.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// "St13runtime_error" becomes "std::runtime_error"; if demangling fails, the raw name is used. The
// library allocates the result with malloc, hence std::free as the deleter.
std::string demangledName(const std::type_info &type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

} // namespace

std::string LogFileName()
{
    return GetAppPath() + exeBaseName() + ".log";
}
std::string ErrorLogFileName()
{
    return GetAppPath() + exeBaseName() + "E.log";
}

void WriteLog(const std::string &text, bool isError)
{
    std::call_once(state->once, firstUse);
    std::lock_guard lock(state->writing);
    // When the error file cannot be opened, the line is already on stderr, and going on to the
    // main file could print it there a second time.
    if (isError && !appendLine(ErrorLogFileName(), text))
        return;
    appendLine(LogFileName(), text);
}

void LogException(const std::string &context, const std::string &className, const std::string &message)
{
    WriteLog("!!!Exception : " + context + " (" + className + ": " + message + ")", true);
}

void LogException(const std::string &context, const std::exception &e)
{
    // std::exception is polymorphic, so typeid gives the class of the object itself, such as
    // std::out_of_range, not the parameter's type.
    LogException(context, demangledName(typeid(e)), e.what());
}

// The pointer is swapped without a lock, so no other thread may be logging at this moment. The old
// state stays allocated.
void ResetLogForTesting()
{
    state = new LogState;
}

} // namespace ferlio
