#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "mainwindow/plan_list.h"

#include "mainwindow/tests/test_files.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;
using namespace ferlio::testing;

constexpr double kHour = 1.0 / 24;
constexpr double kSecond = 1.0 / 86400;

class PlanListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root);
        ResetLogForTesting();
        ResetPlanListForTesting();
    }
    void TearDown() override
    {
        ResetPlanListForTesting();
        ResetLogForTesting();
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    std::string planFile = root + "plan.dat";
};

struct LineCase {
    const char *line;
    bool loads;
    int channelID = 0;
    const char *name = "";
    int timeType = 0;
    double start = 0, end = 0;
    int action = 0, volume = 0;
};

TEST_F(PlanListTest, LinesReadFieldByFieldWithZeroForWhatDoesNotParse)
{
    const LineCase cases[] = {
        {"1001\tNews\t1\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80", true, 1001, "News", 1, 8 * kHour,
         9 * kHour, 0, 80},
        {"  7\tTalk\t2\t1899-12-30 22:30:00\t1900-01-03 06:00:00\t1\t55 \r", true, 7, "Talk", 2, 22.5 * kHour,
         4 + 6 * kHour, 1, 55},
        {"12\tOnce\t0\t2026/12/24 20:15:30\t2026-12-24 21:00:00\t1\t100", true, 12, "Once", 0,
         46380 + 20.25 * kHour + 30 * kSecond, 46380 + 21 * kHour, 1, 100},
        {"x12\tBad numbers\t0\tsoon\t2026-13-01 00:00:00\tplay\tloud", true, 0, "Bad numbers", 0, 0, 0, 0, 0},
        {"5\tShort\t1", true, 5, "Short", 1, 0, 0, 0, 0},
        {"5\tWord\tdaily\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80", false},
        {"5\tNine\t9\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80", false},
        {"5\tEmpty\t\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80", false},
        {" \t ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        TPlanItem item;
        ASSERT_EQ(ParsePlanLine(c.line, item), c.loads);
        if (!c.loads)
            continue;
        EXPECT_EQ(item.ChannelID, c.channelID);
        EXPECT_EQ(item.Name, c.name);
        EXPECT_EQ(item.TimeType, c.timeType);
        EXPECT_NEAR(item.Start, c.start, 1e-9);
        EXPECT_NEAR(item.End, c.end, 1e-9);
        EXPECT_EQ(item.Action, c.action);
        EXPECT_EQ(item.Volume, c.volume);
        EXPECT_FALSE(item.Running);
    }
}

TEST_F(PlanListTest, FileLoadsSkippingBlankAndUnreadableLinesThenSavesBackInOrder)
{
    putFile(planFile, "1001\tNews\t1\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80\r\n"
                      "\r\n"
                      "   \r\n"
                      "3\tBroken\tweekly\t1900-01-01 08:00:00\t1900-01-05 09:00:00\t0\t80\r\n"
                      "20\tWeekdays\t2\t1899-12-30 07:00:00\t1900-01-03 07:30:00\t1\t60\n"
                      "21\tWeekend\t2\t1900-01-04 23:00:00\t1899-12-30 01:00:00\t0\t100");
    TPlanList &list = GetPlanList();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0)->ChannelID, 1001);
    EXPECT_EQ(list.Items(1)->StartDay(), 0) << "Monday";
    EXPECT_EQ(list.Items(1)->EndDay(), 4) << "Friday";
    EXPECT_EQ(list.Items(2)->StartDay(), 5) << "Saturday";
    EXPECT_EQ(list.Items(2)->EndDay(), 0) << "to Monday";
    std::string logs = fileText(LogFileName()) + fileText(ErrorLogFileName());
    EXPECT_NE(logs.find("line 4"), std::string::npos) << logs;

    ASSERT_TRUE(list.SaveToFile());
    EXPECT_EQ(fileText(planFile), "1001\tNews\t1\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80\r\n"
                                  "20\tWeekdays\t2\t1899-12-30 07:00:00\t1900-01-03 07:30:00\t1\t60\r\n"
                                  "21\tWeekend\t2\t1900-01-04 23:00:00\t1899-12-30 01:00:00\t0\t100\r\n");
    TPlanList again(planFile);
    ASSERT_EQ(again.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(again.Items(i)->Equals(*list.Items(i))) << i;
}

TEST_F(PlanListTest, MissingFileGivesAnEmptyListAndANewNameLoadsOnlyWhenItDiffers)
{
    TPlanList list(root + "none.dat");
    EXPECT_EQ(list.Count(), 0);
    putFile(planFile, "1\tA\t1\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80\r\n");
    list.SetFileName(planFile);
    ASSERT_EQ(list.Count(), 1);
    list.Items(0)->Running = true;
    list.SetFileName(planFile);
    EXPECT_TRUE(list.Items(0)->Running) << "the same name does not reload";
}

TEST_F(PlanListTest, NamesCannotBreakTheirLine)
{
    TPlanList list(planFile);
    auto item = std::make_unique<TPlanItem>();
    item->ChannelID = 9;
    item->Name = "Jazz\tFM\r\nNight";
    item->TimeType = ttDaily;
    item->Start = 8 * kHour;
    item->End = 9 * kHour;
    list.Add(std::move(item));
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_EQ(fileText(planFile), "9\tJazz FM  Night\t1\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t0\r\n");
    TPlanList again(planFile);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Items(0)->Name, "Jazz FM  Night");
    EXPECT_EQ(again.Items(0)->Volume, 0);
}

TEST_F(PlanListTest, LegacyCodePageFileIsReadWhenNotUtf8)
{
    std::string language = CurLanguage();
    SetCurLanguage("chs");
    // "新闻" in CP936.
    putFile(planFile, "1\t\xD0\xC2\xCE\xC5\t1\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80\r\n");
    TPlanList list(planFile);
    SetCurLanguage(language);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Name, "新闻");
}

TEST_F(PlanListTest, AssignCopiesTheStoredFieldsOnlyAndEqualsComparesThem)
{
    TPlanItem a;
    a.Action = paRecord;
    a.Volume = 30;
    a.ChannelID = 4;
    a.Name = "A";
    a.TimeType = ttWeekly;
    a.Start = 2 + kHour;
    a.End = 3 + kHour;
    a.Running = true;
    TPlanItem b;
    EXPECT_FALSE(b.Equals(a));
    b.Assign(a);
    EXPECT_TRUE(b.Equals(a));
    EXPECT_FALSE(b.Running);
    b.End += kSecond;
    EXPECT_FALSE(b.Equals(a));
}

TEST_F(PlanListTest, RemoveAndDeleteFreeOnlyWhatIsInTheList)
{
    TPlanList list(planFile);
    TPlanItem *first = list.Add(std::make_unique<TPlanItem>());
    TPlanItem *second = list.Add(std::make_unique<TPlanItem>());
    TPlanItem stranger;
    list.Remove(&stranger);
    list.Delete(5);
    EXPECT_EQ(list.Count(), 2);
    list.Remove(first);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), second);
}

} // namespace
