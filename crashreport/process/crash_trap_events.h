#pragma once

// The event functions through which program code takes part in a report: the handlers registered for
// each event kind (by their owners, run from the last registered to the first, then the global one).
// Processing calls them on the thread that processes the exception; a handler's exception is
// swallowed. Register and unregister while no exception is being processed.

#include "crashreport/core/event_handlers.h"
#include "crashreport/delivery/web_encoding.h"

#include <string>
#include <vector>

namespace crashtrap {

struct TExceptionInfo;

struct TCrashTrapEvents {
    // The handler may clear the flag: nothing is shown, stored or sent.
    TEventHandlers<const TExceptionInfo *, bool &> ExceptionNotify;
    TEventHandlers<const TExceptionInfo *, bool &> HandledExceptionNotify;
    // Action codes: 0 before and 1 after the dialog, 4 to 7 before and after e-mail and web sending,
    // 8 terminate or restart chosen; the flag goes on (true) or cancels.
    TEventHandlers<const TExceptionInfo *, int, bool &> ExceptionActionNotify;
    // Error codes 5 (e-mail) and 7 (web); setting the flag asks for another attempt.
    TEventHandlers<const TExceptionInfo *, int, bool &> ExceptionErrorNotify;
    TEventHandlers<const TExceptionInfo *, std::vector<std::string> &> CustomDataRequest; // "name=value"
    TEventHandlers<const TExceptionInfo *, std::vector<std::string> &> AttachedFilesRequest;
    TEventHandlers<const TExceptionInfo *, TWebFields &> CustomWebFieldsRequest;
    TEventHandlers<const TExceptionInfo *, bool &> CustomButtonClick; // the flag closes the dialog
};

TCrashTrapEvents &CrashTrapEvents();

// Runs a handler call, swallowing what it throws.
template <class F> void RunHandlers(F &&call)
{
    try {
        call();
    } catch (...) {
    }
}

} // namespace crashtrap
