// The standard output of a shell command, for tests that compare with binutils.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace crashtrap::testing {

inline std::string CommandOutput(const std::string &command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[65536];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        output.append(buffer, n);
    return output;
}

} // namespace crashtrap::testing
