#include "platform/diag/problem_log.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {
std::mutex sinkMutex;
// Never freed: a thread that outlives main may still report a problem while the process ends.
ProblemSink &sinkRef()
{
    static ProblemSink *sink = new ProblemSink;
    return *sink;
}
// Made while the program's statics are built, so that a leak report counts it among the objects
// that live for the whole process.
[[maybe_unused]] const ProblemSink &sinkAtStart = sinkRef();
} // namespace

void setProblemSink(ProblemSink sink)
{
    std::lock_guard lock(sinkMutex);
    sinkRef() = std::move(sink);
}

void logProblem(const std::string &line)
{
    ProblemSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = sinkRef();
    }
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace platform
