// Processing one exception: filters, the stored report, duplicates by identity, and a failure inside
// the processing turned into an internal-error report with its step.

#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/message_table.h"
#include "crashreport/process/exception_processing.h"
#include "crashreport/report/log_file.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// Runs made-up exceptions through TExceptionProcessor and checks both the returned outcome and the
// log file left on disk. Each test starts from the same crash and changes only the fields it is
// about, after setting the filters and options the processor works with. Most runs use a processor
// of their own, so one run learns about an earlier one only through the log. The tests therefore
// open that file again to see what was really stored.
TCaughtException crash()
{
    TCaughtException e;
    // From the class itself to its bases. The filters below name EExternal and still catch this
    // exception, so the whole list is compared.
    e.ClassNames = {"EAccessViolation", "EExternal", "Exception"};
    e.Message = "Access violation at address 0000000000401A2B. Read of address 0000000000000000";
    e.Address = 0x401A2B;
    e.ModuleFileName = "/opt/ferlio/Ferlio";
    TCrashStackEntry top;
    top.kind = 4;
    top.threadId = 10;
    top.threadFlag = 1;
    top.exceptionEntry = 1;
    top.address = 0x401A2B;
    top.unitName = "player.cpp";
    top.procedureName = "play";
    top.line = 12;
    top.lineOffset = 2;
    e.Stack = {top};
    e.CollectSystemFacts = false;
    return e;
}

// The log path is built from the folder, so dir must stay declared before log. The log itself does
// not exist when a test starts.
class ProcessingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string log = dir.filePath("Ferlio.elf").toStdString();
    TCrashModuleOptions options {"/opt/ferlio/Ferlio"};
};

TEST_F(ProcessingTest, FilterHandlersDecideWhetherAReportIsMade)
{
    struct Case {
        const char *what;
        // Type 0 catches the exception either way, 1 only a handled one, 2 only an unhandled one.
        // Every row here is unhandled, so the type 1 filter does not apply and the report is made
        // as if there were no filter.
        std::uint8_t handler, type;
        bool handled, reported, passOn;
    } cases[] = {
        {"no report, consumed", 0, 0, false, false, false},
        {"standard handler", 1, 0, false, false, true},
        {"handled-only filter skips an unhandled one", 0, 1, false, true, false},
        {"unhandled-only filter", 0, 2, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        options.Filters().Clear();
        options.Filters().Add({1, "EExternal", "", c.handler, 0, c.type, 0});
        TCaughtException e = crash();
        e.Handled = c.handled;
        const TProcessingOutcome out = TExceptionProcessor(options, log).Process(e);
        EXPECT_EQ(out.Reported, c.reported);
        EXPECT_EQ(out.PassOn, c.passOn);
    }
}

TEST_F(ProcessingTest, TheSameCrashTwiceIsADuplicateAndRaisesTheCount)
{
    options.Set(&TCrashOptionsRecord::LogOptions, std::uint8_t(0x31));
    // With this mode a new report is wanted for sending, which gives the second run's refusal its
    // meaning.
    options.Set(&TCrashOptionsRecord::EmailSendMode, std::uint8_t(2));
    const TProcessingOutcome first = TExceptionProcessor(options, log).Process(crash());
    EXPECT_FALSE(first.Duplicate);
    EXPECT_TRUE(first.SendWanted);
    TCaughtException again = crash();
    again.Address += 0x100; // a rebuilt program: other addresses, same identity
    again.Stack[0].line += 3;
    const TProcessingOutcome second = TExceptionProcessor(options, log).Process(again);
    EXPECT_EQ(second.Identity, first.Identity);
    EXPECT_TRUE(second.Duplicate);
    EXPECT_FALSE(second.SendWanted);
    // Reads the file afresh, after both processors are gone.
    TLogFile file(log, true);
    ASSERT_EQ(file.Count(), 1);
    // The duplicate adds no second report; it raises the count of the stored one from 1 to 2.
    EXPECT_EQ(file.ItemValue("2.8", 0), "2");
    EXPECT_EQ(file.ItemValue("2.7", 0), first.Identity);
    // The stored message ends with a full stop that the exception's own message does not have.
    EXPECT_EQ(file.ItemValue("2.6", 0),
              "Access violation at address 0000000000401A2B. Read of address 0000000000000000.");
}

TEST_F(ProcessingTest, AFailureInsideBecomesAnInternalErrorWithItsStep)
{
    for (int failing : {4, 7, 704}) {
        SCOPED_TRACE(failing);
        TExceptionProcessor processor(options, log);
        processor.OnStep = [failing](int step) {
            // The hook runs inside Process, so the throw looks like a failure of that very step.
            if (step == failing)
                throw std::runtime_error("injected");
        };
        TProcessingOutcome out;
        EXPECT_NO_THROW(out = processor.Process(crash()));
        EXPECT_EQ(out.FailedStep, failing);
        // The line break after the number matters: without it, a search for section 7 would also
        // accept 704.
        EXPECT_NE(out.InternalError.find("Section   : " + std::to_string(failing) + "\r\n"),
                  std::string::npos);
        EXPECT_NE(out.InternalError.find("Message   : injected"), std::string::npos);
    }
    // The internal report goes to a file beside the log, here Ferlio.elf.internal.log.
    EXPECT_TRUE(std::filesystem::exists(log + ".internal.log"));
}

TEST_F(ProcessingTest, ALogTooLargeToBeOursIsLeftAloneAndTheReportStillGoesOut)
{
    options.Set(&TCrashOptionsRecord::EmailSendMode, std::uint8_t(2));
    {
        std::ofstream big(log, std::ios::binary);
        // Seeking to 67108874 and writing one byte gives a file of 67108875 bytes, just over 64
        // MiB, without writing the rest. The block closes the stream, so the size taken next is
        // final.
        big.seekp((64 << 20) + 10);
        big.put('x');
    }
    const auto size = std::filesystem::file_size(log);
    const TProcessingOutcome out = TExceptionProcessor(options, log).Process(crash());
    // An oversized log does not count as a failed step; it shows up only as a warning in the
    // outcome.
    EXPECT_EQ(out.FailedStep, 0);
    EXPECT_TRUE(out.Reported);
    EXPECT_TRUE(out.SendWanted);
    EXPECT_FALSE(out.LogWarning.empty());
    EXPECT_EQ(std::filesystem::file_size(log), size) << "the file is not touched";
}

TEST_F(ProcessingTest, OptionsWithEveryTextEmptyStillGiveAReport)
{
    for (int i = 0; i < kMessageCount; ++i)
        options.SetMessageText(i, "");
    options.Set(&TCrashOptionsRecord::OutputPath, std::string());
    options.Set(&TCrashOptionsRecord::EmailAddresses, std::string());
    options.Set(&TCrashOptionsRecord::EmailSubject, std::string());
    TCaughtException e = crash();
    e.Message.clear();
    const TProcessingOutcome out = TExceptionProcessor(options, log).Process(e);
    EXPECT_TRUE(out.Reported);
    EXPECT_EQ(out.FailedStep, 0);
    // The heading appears although every message text is empty.
    EXPECT_TRUE(out.Report.Text.starts_with("CrashTrap 7.0.0\r\n\r\n")) << out.Report.Text;
    // An empty exception message is stored as this default text, even with the texts emptied.
    EXPECT_EQ(TLogFile(log, true).ItemValue("2.6", 0), "Unknown error message.");
}

} // namespace
} // namespace crashtrap

namespace crashtrap {
namespace {

TEST_F(ProcessingTest, ANotifyVetoStopsTheReportAndCustomDataBecomesAGroup)
{
    TExceptionProcessor vetoed(options, log);
    vetoed.Notify = [] { return false; };
    const TProcessingOutcome stopped = vetoed.Process(crash());
    EXPECT_FALSE(stopped.Reported);
    EXPECT_TRUE(stopped.PassOn);
    EXPECT_FALSE(std::filesystem::exists(log)) << "nothing stored";

    // Works on the same log path, which the vetoed run has left without a file.
    TExceptionProcessor processor(options, log);
    processor.CustomData = [] { return std::vector<std::string> {"Channel=Radio One"}; };
    const TProcessingOutcome out = processor.Process(crash());
    EXPECT_NE(out.Report.Text.find("\r\nCustom Information:\r\n"), std::string::npos);
    // The part before the equals sign is the name and the part after it the value, stored as the
    // first item of group 8.
    EXPECT_EQ(TLogFile(log, true).ItemValue("8.1", 0), "Radio One");
}

} // namespace
} // namespace crashtrap

namespace crashtrap {
namespace {

// The result handed back to capture: true hands the exception on to the standard handling.
TEST_F(ProcessingTest, ThePassOnResultFollowsTheFilterTheNotifyVetoAndTheBehaviourOption)
{
    struct Case {
        const char *what;
        int handler; // -1: no filter
        // 0xD8 is 0x58 with bit 0x80 added, so the rows differ only in handing on a reported
        // exception.
        std::uint16_t behaviour;
        bool veto, reported, passOn;
    } cases[] = {
        {"reported and consumed", -1, 0x58, false, true, false},
        {"filter handler 0: dropped and consumed", 0, 0x58, false, false, false},
        {"filter handler 1: the standard handling alone", 1, 0x58, false, false, true},
        {"filter handler 2: reported and consumed", 2, 0x58, false, true, false},
        {"behaviour 0x80: reported, then handed on", -1, 0xD8, false, true, true},
        {"handler 0 wins over behaviour 0x80", 0, 0xD8, false, false, false},
        {"a notify veto hands it on unreported", -1, 0x58, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a log from an earlier case would satisfy the last check even when nothing
        // was reported.
        std::filesystem::remove(log);
        options.Filters().Clear();
        // The trailing zeros include type 0, so the filter applies to this unhandled exception.
        if (c.handler >= 0)
            options.Filters().Add({1, "EExternal", "", static_cast<std::uint8_t>(c.handler), 0, 0, 0});
        options.Set(&TCrashOptionsRecord::BehaviourOptions, c.behaviour);
        TExceptionProcessor processor(options, log);
        processor.Notify = [&c] { return !c.veto; };
        const TProcessingOutcome out = processor.Process(crash());
        EXPECT_EQ(out.Reported, c.reported);
        EXPECT_EQ(out.PassOn, c.passOn);
        EXPECT_EQ(std::filesystem::exists(log), c.reported);
    }
}

} // namespace
} // namespace crashtrap

namespace crashtrap {
namespace {

// Log option 0x04 starts a new log when the program's version changed: the stored reports of another
// version go.
TEST_F(ProcessingTest, ALogOfAnotherVersionIsDeletedWhenTheOptionAsks)
{
    const struct {
        const char *what;
        // 0x24 is 0x20 with the version bit 0x04; the last row leaves that bit out and keeps both
        // reports.
        std::uint8_t logOptions;
        const char *storedVersion;
        int reportsAfter;
    } cases[] = {
        {"another version", 0x24, "1.0.0.0", 1},
        {"the same version", 0x24, "2.0.0.0", 2},
        {"the stored one names no version", 0x24, "", 2},
        {"the option is off", 0x20, "1.0.0.0", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        options.Set(&TCrashOptionsRecord::LogOptions, c.logOptions);
        TCaughtException old = crash();
        old.ProgramVersion = c.storedVersion;
        // With the same identity the second crash would only raise the count, and one report would
        // remain whether or not the log was deleted.
        old.Stack[0].procedureName = "stop"; // another identity
        ASSERT_TRUE(TExceptionProcessor(options, log).Process(old).Reported);

        TCaughtException now = crash();
        now.ProgramVersion = "2.0.0.0";
        const TProcessingOutcome out = TExceptionProcessor(options, log).Process(now);
        EXPECT_TRUE(out.Reported);
        // Starting the log anew is normal work and must not be reported as a warning.
        EXPECT_TRUE(out.LogWarning.empty()) << out.LogWarning;
        const TLogFile file(log, true);
        ASSERT_EQ(file.Count(), c.reportsAfter);
        // The new report is the last one: index 0 after a deletion, index 1 when the old report
        // was kept.
        EXPECT_EQ(file.ItemValue("1.3", c.reportsAfter - 1), "2.0.0.0");
    }
}

} // namespace
} // namespace crashtrap
