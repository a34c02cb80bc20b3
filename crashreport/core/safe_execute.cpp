/*
 * Runs a procedure inside a catch-all and turns whatever it throws into a located text and an
 * error message, which go to the registered handler or, with none set, to stderr. The handler sits
 * in one static slot that is written and read under the same mutex.
 */
#include "crashreport/core/safe_execute.h"
#include "crashreport/core/never_destroyed.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace crashtrap {

namespace {

std::mutex handlerLock;

InternalErrorHandler &handler()
{
    static NeverDestroyed<InternalErrorHandler> registered;
    return registered.get();
}

} // namespace

void SetSafeExecuteHandler(InternalErrorHandler newHandler)
{
    std::lock_guard lock(handlerLock);
    handler() = std::move(newHandler);
}

bool SafeExecute(void (*procedure)(), const std::string &section)
{
    std::string error;
    try {
        procedure();
        return true;
    } catch (const std::exception &e) {
        error = e.what();
    } catch (...) {
        error = "General internal error.";
    }
    char address[32];
    std::snprintf(address, sizeof address, "%016zX", reinterpret_cast<std::size_t>(procedure));
    const std::string text = section + " (Address: " + address + ")";
    InternalErrorHandler current;
    {
        // Copied out so that the handler runs with the mutex free; a handler that itself registers
        // another one would otherwise deadlock.
        std::lock_guard lock(handlerLock);
        current = handler();
    }
    if (current)
        current(text, error);
    else
        std::fprintf(stderr, "CrashTrap: %s: %s\n", text.c_str(), error.c_str());
    return false;
}

} // namespace crashtrap
