#pragma once

// How the program meets its user, which decides where a report is shown: a console program (one that
// says so at start, as the runtime of a console build would) writes it to standard output; a console
// program run by a web server through CGI (REQUEST_METHOD in its environment) answers with a web page;
// every other program is windowed and shows the dialogs. Any thread.

namespace crashtrap {

void SetConsoleProgram(bool console);
bool IsConsoleProgram();
// A console program with REQUEST_METHOD in its environment.
bool IsWebProgram();

} // namespace crashtrap
