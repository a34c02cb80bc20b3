#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/crash_trap.h"
#include "crashreport/core/module_versions.h"
#include "mainwindow/program_main.h"
#include "mainwindow/program_maker.h"
#include "platform/system/link_time_stamp.h"
#include "platform/system/version_stamp.h"

int main(int argc, char **argv)
{
    crashtrap::EnterMain(); // the crash reporter was installed before every static of the program
    crashtrap::SetProgramVersion(platform::programVersion()); // reports name it (no version resource)
    crashtrap::SetProgramLinkTime(platform::programLinkTime()); // the compilation date, not the file's
    crashtrap::SetProgramCompany(ferlio::kProgramMaker);
    // A crash helper shows and sends a report of a failed Ferlio; it never starts the program.
    if (const std::string handOver = crashtrap::HelperHandOverFile(argc, argv); !handOver.empty())
        return crashtrap::CrashHelperMain(handOver);
    return ferlio::ProgramMain(argc, argv);
}
