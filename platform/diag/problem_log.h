#pragma once

// Layers report refused input and failed system calls here, one line each; the program's log
// installs itself as the sink at start-up. Until then, lines go to stderr. Any thread may call.

#include <functional>
#include <string>

namespace platform {

using ProblemSink = std::function<void(const std::string &line)>;

void setProblemSink(ProblemSink sink);
void logProblem(const std::string &line);

} // namespace platform
