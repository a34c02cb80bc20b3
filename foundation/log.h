#pragma once

// The program's own diagnostics: <exe>.log for every line and <exe>E.log for errors, beside the
// executable. Each line is one open, append and close, so the files can be read while the program
// runs. Any thread may write; a line is written whole by one write call and never mixed with
// another. Files larger than 4 MB are deleted at the first write of a run. A line whose file
// cannot be opened (a read-only application folder) goes to stderr instead, with the reason.

#include <exception>
#include <string>

namespace ferlio {

void WriteLog(const std::string &text, bool isError = false);

// "!!!Exception : <context> (<class name>: <message>)" as an error line.
void LogException(const std::string &context, const std::exception &e);
void LogException(const std::string &context, const std::string &className, const std::string &message);

// The two file names for the running executable under the current AppPath.
std::string LogFileName();
std::string ErrorLogFileName();

// Tests start over with the first-use step (size check, first thread).
void ResetLogForTesting();

} // namespace ferlio
