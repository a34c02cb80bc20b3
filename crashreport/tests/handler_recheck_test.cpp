// After a procedure handed to the processing thread: the options follow the program's current ones
// and the duplicate test is repeated without counting.

#include "crashreport/process/handler_recheck.h"
#include "crashreport/report/duplicate_report.h"
#include "crashreport/report/log_file.h"
#include "crashreport/tests/log_file_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

TEST(HandlerRecheck, TheOptionsFollowTheProgramsAndTheDuplicateTestCountsNothing)
{
    QTemporaryDir dir;
    const std::string logFile = dir.filePath("Ferlio.elf").toStdString();
    {
        TLogFile log(logFile, false);
        log.Add(test::fullReport("AAAA"), -1);
        log.Save();
    }
    struct Case {
        const char *name;
        std::uint8_t logOptions; // the program's, as a handler left them
        const char *identity;
        const char *file;
        bool duplicate;
    };
    const Case cases[] = {
        {"stored before, detection on", log_option::kDuplicateDetection, "AAAA", "Ferlio.elf", true},
        {"stored before, detection off", 0, "AAAA", "Ferlio.elf", false},
        {"not stored", log_option::kDuplicateDetection, "BBBB", "Ferlio.elf", false},
        {"no log yet", log_option::kDuplicateDetection, "AAAA", "none.elf", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCrashModuleOptionsEx program("");
        program.Set(&TCrashOptionsRecord::LogOptions, c.logOptions);
        program.Set(&TCrashOptionsRecord::DialogOptions, std::uint16_t(0x1CF));
        TCrashModuleOptionsEx::SetCurrent(&program);
        TCrashModuleOptions processing("");
        processing.Set(&TCrashOptionsRecord::LogOptions,
                       static_cast<std::uint8_t>(c.logOptions ^ log_option::kDuplicateDetection));
        EXPECT_EQ(RecheckAfterProcedure(processing, "", dir.filePath(c.file).toStdString(), c.identity),
                  c.duplicate);
        TCrashModuleOptionsEx::SetCurrent(nullptr);
        EXPECT_EQ(processing.Values().LogOptions, c.logOptions);
        EXPECT_EQ(processing.Values().DialogOptions, 0x1CF);
        EXPECT_EQ(TLogFile(logFile, true).ItemValue("2.8", 0), "1") << "counted nothing";
    }
}

} // namespace
} // namespace crashtrap
