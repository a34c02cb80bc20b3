#pragma once

// Small file helpers for the crash reporter's tests.

#include <fstream>
#include <sstream>
#include <string>

namespace crashtrap::test {

inline void writeFile(const std::string &name, const std::string &data)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << data;
}

inline std::string readFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell command; returns its exit status and fills its standard output.
inline int runCommand(const std::string &command, std::string *output = nullptr)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace crashtrap::test
