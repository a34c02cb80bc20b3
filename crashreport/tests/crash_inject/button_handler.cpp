// With the fault injector, for the tests of a dialog's custom button: this library is another module of
// the failed program with a configuration block of its own, and exports its handler of the button.
// The handler writes the exception's class to the file named by CRASHTRAP_BUTTON_MARKER (in the failed
// program, which answers the helper's request) and closes the dialog.

#include "crashreport/process/event_exports.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) void
CrashTrap_CustomButtonClickEvent(const TCrashExceptionRecord *record, bool *closeDialog)
{
    if (const char *marker = std::getenv("CRASHTRAP_BUTTON_MARKER")) {
        if (FILE *file = std::fopen(marker, "a")) {
            std::fprintf(file, "%d %s\n", static_cast<int>(::getpid()), record->ClassName);
            std::fclose(file);
        }
    }
    *closeDialog = true;
}
