#pragma once

// SafeExecute runs one of the crash reporter's start-up or shut-down bodies so that its failure never
// reaches the program: an exception is handed to the registered internal-error handler as
// "<section> (Address: <procedure address>)" and swallowed. Without a handler the text goes to stderr.
// Any thread; the handler is set once at installation.

#include <functional>
#include <string>

namespace crashtrap {

using InternalErrorHandler = std::function<void(const std::string &text, const std::string &error)>;

void SetSafeExecuteHandler(InternalErrorHandler handler);
// Returns false when the procedure failed.
bool SafeExecute(void (*procedure)(), const std::string &section);

} // namespace crashtrap
