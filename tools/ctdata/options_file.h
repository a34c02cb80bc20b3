#pragma once

// The lines of a crash-report options file (and ctdatagen's Key=Value arguments): each key is a field
// of the options record, each value is checked against what the field holds, and a refused line says
// why, so that a bad value stops the build instead of reaching a user's crash.
//
// - Numbers: decimal or 0x hexadecimal, within the field's range (a mode, a port, a bit set's width).
// - Texts: the rest of the line as it stands (trailing blanks dropped).
// - Passwords (SmtpPassword, WebPassword, ProxyPassword, TrackerPassword, ZipPassword) never stand in
//   the file: "env:NAME" takes the build's environment variable NAME, "file:/absolute/path" the first
//   line of a file outside the source tree.
// - MessageText0 to MessageText157: the dialog and report texts.
// - Filter=Kind|ExceptionClass|Message|Handler|Dialog|Type|Action, once per filter, in match order.

#include "crashreport/core/crash_module_options.h"

#include <string>

namespace ctdata {

// `sourceRoot`: the source tree that password files must lie outside of (empty: not checked).
bool ApplyOptionLine(crashtrap::TCrashModuleOptions &options, const std::string &line,
                     const std::string &sourceRoot, std::string &error);

// What no single line shows: a sending mode without what it sends through.
bool CheckOptions(const crashtrap::TCrashOptionsRecord &options, std::string &error);

// The folder holding ".git" at or above `path`'s folder; empty when there is none.
std::string SourceRootOf(const std::string &path);

} // namespace ctdata
