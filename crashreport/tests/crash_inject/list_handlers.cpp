// For the tests of forwarding: this library is another module of the failed program with a
// configuration block of its own, and exports its handlers of the notify and list events. Each adds to its
// list and says how many entries it was given, so that a test sees what reached it and what came back.

#include "crashreport/process/event_exports.h"

#include <string>

namespace {

void addWithCount(TCrashStringList *list, const char *name, const char *value)
{
    list->Add(list->Owner, (std::string(name) + "=" + value).c_str());
    list->Add(list->Owner, ("EntriesGiven=" + std::to_string(list->Count)).c_str());
}

} // namespace

// The notify events keep the report unless the message asks for quiet of that kind.
extern "C" __attribute__((visibility("default"))) void
CrashTrap_ExceptionNotifyEvent(const TCrashExceptionRecord *record, bool *handle)
{
    if (std::string(record->Message) == "quiet")
        *handle = false;
}

extern "C" __attribute__((visibility("default"))) void
CrashTrap_HandledExceptionNotifyEvent(const TCrashExceptionRecord *record, bool *handle)
{
    if (std::string(record->Message) == "quiet when handled")
        *handle = false;
}

extern "C" __attribute__((visibility("default"))) void
CrashTrap_CustomDataRequestEventEx(const TCrashExceptionRecord *record, TCrashStringList *lines)
{
    addWithCount(lines, "ForwardedClass", record->ClassName);
}

extern "C" __attribute__((visibility("default"))) void
CrashTrap_AttachedFilesRequestEvent(const TCrashExceptionRecord *, TCrashStringList *files)
{
    if (files->Count > 0)
        files->Add(files->Owner, (std::string(files->Items[0]) + ".forwarded").c_str());
    files->Add(files->Owner, "/var/tmp/forwarded-attachment.txt");
}

extern "C" __attribute__((visibility("default"))) void
CrashTrap_CustomWebFieldsRequestEvent(const TCrashExceptionRecord *, TCrashStringList *fields)
{
    addWithCount(fields, "forwarded", "a=b");
    fields->Add(fields->Owner, "flag");
}
