#pragma once

// The event functions that another module of the process may export, so that its own handlers take
// part in the report of an exception in its code: the reporter finds them by these names in the module
// that holds the exception address, when that module carries a configuration block of a compatible
// version, and calls them before the handlers registered here. C linkage; the record and its texts are
// valid during the call only.

#include <cstddef>
#include <cstdint>

extern "C" {

struct TCrashExceptionRecord {
    const char *ClassName;
    const char *Message;
    std::uint64_t Address;
    std::uint32_t ThreadId;
};

// "CrashTrap_ExceptionNotifyEvent" and "CrashTrap_HandledExceptionNotifyEvent" (an exception a
// handler of the program already caught): clearing *handle keeps the exception from being reported.
using TExceptionNotifyExport = void (*)(const TCrashExceptionRecord *record, bool *handle);
// "CrashTrap_CustomButtonClickEvent": setting *closeDialog closes the dialog.
using TCustomButtonClickExport = void (*)(const TCrashExceptionRecord *record, bool *closeDialog);
// "CrashTrap_ExceptionActionNotifyEvent": clearing *execute cancels the action.
using TExceptionActionNotifyExport = void (*)(const TCrashExceptionRecord *record, int action, bool *execute);
// "CrashTrap_ExceptionErrorNotifyEvent": setting *retry asks for another attempt.
using TExceptionErrorNotifyExport = void (*)(const TCrashExceptionRecord *record, int errorCode, bool *retry);

// A list handed to an export: the entries it holds (Count texts), and Add, which appends a copy of one
// text to it (called with Owner). What the export adds reaches the report.
struct TCrashStringList {
    const char *const *Items;
    std::size_t Count;
    void *Owner;
    void (*Add)(void *owner, const char *text);
};

// "CrashTrap_CustomDataRequestEventEx": "name=value" lines of the report's custom section.
// "CrashTrap_AttachedFilesRequestEvent": the files sent with the report.
// "CrashTrap_CustomWebFieldsRequestEvent": "name=value" form fields of the web delivery.
using TListRequestExport = void (*)(const TCrashExceptionRecord *record, TCrashStringList *list);
}
