#include "platform/diag/problem_log.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {
std::mutex sinkMutex;
ProblemSink &sinkRef()
{
    static ProblemSink sink;
    return sink;
}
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
