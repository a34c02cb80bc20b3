/*
 * Checks that a report id already in the log file counts as a duplicate, and that the saved count
 * rises only when counting is asked for. Every test starts from a new file with the reports AAAA
 * and BBBB, calls IsDuplicateReport on one log object and then reads the file through a second
 * one, so only what was really saved is seen.
 */
#include "crashreport/report/duplicate_report.h"
#include "crashreport/report/log_file.h"
#include "crashreport/tests/log_file_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

class DuplicateReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("bugs.log").toStdString();
        TLogFile log(file_, false);
        log.Add(test::fullReport("AAAA"), -1);
        log.Add(test::fullReport("BBBB"), -1);
        log.Save();
    }
    QTemporaryDir dir_;
    std::string file_;
};

TEST_F(DuplicateReportTest, KnownIdIsDuplicateAndCountingRaisesTheSavedCount)
{
    TLogFile log(file_, false);
    // Asked twice on the same object: the count starts at 1 and has to reach 3 in the file.
    EXPECT_TRUE(IsDuplicateReport(log, "AAAA", true, log_option::kDuplicateDetection));
    EXPECT_TRUE(IsDuplicateReport(log, "AAAA", true, log_option::kDuplicateDetection));
    TLogFile again(file_, true);
    EXPECT_EQ(again.ItemValue("2.8", 0), "3");
    EXPECT_EQ(again.ItemValue("2.8", 1), "1");
}

TEST_F(DuplicateReportTest, WithoutCountingNothingChanges)
{
    TLogFile log(file_, false);
    EXPECT_TRUE(IsDuplicateReport(log, "BBBB", false, log_option::kDuplicateDetection));
    TLogFile again(file_, true);
    EXPECT_EQ(again.ItemValue("2.8", 1), "1");
}

TEST_F(DuplicateReportTest, UnknownIdOrOptionOffIsNoDuplicate)
{
    TLogFile log(file_, false);
    // Three separate reasons for a no: an unknown id, the option bit missing, and an empty id.
    // Counting is on in all of them, yet the count stays at 1.
    EXPECT_FALSE(IsDuplicateReport(log, "CCCC", true, log_option::kDuplicateDetection));
    EXPECT_FALSE(IsDuplicateReport(log, "AAAA", true, 0));
    EXPECT_FALSE(IsDuplicateReport(log, "", true, log_option::kDuplicateDetection));
    TLogFile again(file_, true);
    EXPECT_EQ(again.ItemValue("2.8", 0), "1");
}

} // namespace
} // namespace crashtrap
