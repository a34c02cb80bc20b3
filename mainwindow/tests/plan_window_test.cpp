#include "foundation/app_paths.h"
#include "foundation/controls/list_view_ex.h"
#include "foundation/log.h"
#include "mainwindow/plan_host.h"
#include "mainwindow/plan_window.h"

#include "mainwindow/tests/test_files.h"
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;
using namespace ferlio::testing;

// 2026-12-12 14:30:10.
constexpr double kNow = 46368 + (14 * 3600 + 30 * 60 + 10) / 86400.0;

class FakePlanHost : public TPlanHost {
public:
    void BuildTreeMenu(QMenu &menu, const std::function<void(int)> &onClick) override
    {
        ++builds;
        menu.clear();
        QMenu *group = menu.addMenu("Music");
        group->menuAction()->setData(0);
        auto add = [&](QMenu &into, const QString &caption, int id) {
            QAction *action = into.addAction(caption);
            action->setData(id);
            QObject::connect(action, &QAction::triggered, &menu, [onClick, id] { onClick(id); });
        };
        add(*group, "Jazz FM", 1002);
        add(menu, "City News", 1001);
    }
    void ShowMessage(const std::string &text, const std::string &caption) override
    {
        messages.push_back(caption + ": " + text);
    }
    platform::DateTime Now() override { return kNow; }

    int builds = 0;
    std::vector<std::string> messages;
};

class TaskWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root);
        ResetLogForTesting();
    }
    void TearDown() override { ResetLogForTesting(); }

    std::unique_ptr<TfrmTask> open(TPlanList &list)
    {
        auto form = std::make_unique<TfrmTask>(host, list);
        form->show();
        return form;
    }
    void choose(TfrmTask &form, const QString &caption)
    {
        form.btnSelect->click();
        for (QAction *action : form.pmMenu->findChildren<QAction *>())
            if (action->text() == caption)
                action->trigger();
        form.pmMenu->hide();
    }
    QStringList rowTexts(TfrmTask &form, int row)
    {
        QStringList texts;
        for (int column = 0; column < 7; ++column)
            texts << form.lvPlan->topLevelItem(row)->text(column);
        return texts;
    }
    void selectRows(TfrmTask &form, std::initializer_list<int> rows)
    {
        form.lvPlan->clearSelection();
        for (int row : rows)
            form.lvPlan->topLevelItem(row)->setSelected(true);
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    std::string planFile = root + "plan.dat";
    FakePlanHost host;
};

const char *kFourTasks = "1\tOne\t1\t1899-12-30 08:00:00\t1899-12-30 09:00:00\t0\t80\r\n"
                         "2\tTwo\t2\t1899-12-30 07:00:00\t1900-01-03 07:30:00\t1\t60\r\n"
                         "3\tThree\t0\t2026-12-24 20:15:30\t2026-12-24 21:00:00\t1\t100\r\n"
                         "4\tFour\t1\t1899-12-30 10:00:00\t1899-12-30 11:00:00\t0\t50\r\n";

TEST_F(TaskWindowTest, EditorStartsFromTheClockAndListsTheTasks)
{
    putFile(planFile, kFourTasks);
    TPlanList list(planFile);
    auto form = open(list);
    EXPECT_EQ(form->windowTitle(), "Play & Record Task Scheduler");
    EXPECT_EQ(form->dtpStartDate->date(), QDate(2026, 12, 12));
    EXPECT_EQ(form->dtpEndDate->date(), QDate(2026, 12, 12));
    EXPECT_EQ(form->dtpStartTime->time(), QTime(14, 30, 10));
    EXPECT_EQ(form->dtpEndTime->time(), QTime(14, 30, 10));
    EXPECT_EQ(form->cbbAction->currentText(), "Play");
    EXPECT_EQ(form->cbbFrequency->currentText(), "Once");
    EXPECT_EQ(form->cbbStartWeek->currentText(), "Monday");
    EXPECT_EQ(form->cbbEndWeek->currentText(), "Friday");
    EXPECT_EQ(form->cbbEndWeek->count(), 7);
    EXPECT_EQ(form->seVolume->value(), 100);

    ASSERT_EQ(form->lvPlan->topLevelItemCount(), 4);
    EXPECT_EQ(rowTexts(*form, 0), QStringList({"1", "Play", "One", "Daily", "08:00:00", "09:00:00", "80"}));
    EXPECT_EQ(rowTexts(*form, 1),
              QStringList({"2", "Record", "Two", "Weekly", "Monday 07:00:00", "Friday 07:30:00", "60"}));
    EXPECT_EQ(rowTexts(*form, 2), QStringList({"3", "Record", "Three", "Once", "2026-12-24 20:15:30",
                                               "2026-12-24 21:00:00", "100"}));
    EXPECT_EQ(form->ItemRow(list.Items(2)), form->lvPlan->topLevelItem(2));
    EXPECT_EQ(form->RowItem(form->lvPlan->topLevelItem(2)), list.Items(2));
    form.reset();
    ASSERT_EQ(list.Count(), 4) << "the items stay once the window is gone";
    EXPECT_EQ(list.Items(2)->Name, "Three");
}

TEST_F(TaskWindowTest, EveryColumnIsInSightWhenTheWindowOpens)
{
    putFile(planFile, kFourTasks);
    TPlanList list(planFile);
    auto form = open(list);
    QScrollBar *bar = form->lvPlan->horizontalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->lvPlan->header()->length() > 0; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0) << "list " << form->lvPlan->viewport()->width() << " wide, columns "
                                 << form->lvPlan->header()->length();
}

TEST_F(TaskWindowTest, TranslatedNamesReachBothWeekdayListsAndTheRows)
{
    std::string language = CurLanguage();
    SetCurLanguage("eng");
    putFile(root + "Language/eng.ini", "[frmTask]\nfrmTask=Planificador\nlvPlan.Col2=Emisora\n"
                                       "cbbAction.Item1=Grabar\ncbbFrequency.Item2=Semanal\n"
                                       "cbbStartWeek.Item0=Lunes\ncbbStartWeek.Item4=Viernes\n");
    putFile(planFile, kFourTasks);
    TPlanList list(planFile);
    auto form = open(list);
    SetCurLanguage(language);
    EXPECT_EQ(form->windowTitle(), "Planificador");
    EXPECT_EQ(form->lvPlan->headerItem()->text(2), "Emisora");
    EXPECT_EQ(form->cbbEndWeek->currentText(), "Viernes");
    EXPECT_EQ(rowTexts(*form, 1),
              QStringList({"2", "Grabar", "Two", "Semanal", "Lunes 07:00:00", "Viernes 07:30:00", "60"}));
}

TEST_F(TaskWindowTest, FrequencyDecidesWhichPickersServe)
{
    TPlanList list(planFile);
    auto form = open(list);
    struct {
        int frequency;
        bool datesEnabled, weekdaysShown;
    } cases[] = {{2, false, true}, {1, false, false}, {0, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frequency);
        form->cbbFrequency->setCurrentIndex(c.frequency);
        EXPECT_EQ(form->dtpStartDate->isEnabled(), c.datesEnabled);
        EXPECT_EQ(form->dtpEndDate->isEnabled(), c.datesEnabled);
        EXPECT_TRUE(form->dtpStartTime->isEnabled());
        EXPECT_TRUE(form->dtpEndTime->isEnabled());
        EXPECT_EQ(form->cbbStartWeek->isVisible(), c.weekdaysShown);
        EXPECT_EQ(form->cbbEndWeek->isVisible(), c.weekdaysShown);
        EXPECT_EQ(form->cbbStartWeek->geometry(), form->dtpStartDate->geometry());
    }
}

TEST_F(TaskWindowTest, AppendWithoutAChannelOnlyAsksForOne)
{
    TPlanList list(planFile);
    auto form = open(list);
    form->btnAppend->click();
    EXPECT_EQ(host.messages, std::vector<std::string>({"提示: 请输入电台名"}));
    EXPECT_EQ(form->lvPlan->topLevelItemCount(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(fileText(planFile), "<missing>");
}

TEST_F(TaskWindowTest, ChosenChannelsAreAppendedAndSavedAfterEachAppend)
{
    TPlanList list(planFile);
    auto form = open(list);
    choose(*form, "Jazz FM");
    EXPECT_EQ(host.builds, 1);
    EXPECT_EQ(form->edtName->text(), "Jazz FM");
    EXPECT_EQ(form->edtID->text(), "1002");
    form->cbbAction->setCurrentIndex(1);
    form->cbbFrequency->setCurrentIndex(2);
    form->cbbStartWeek->setCurrentIndex(5);
    form->cbbEndWeek->setCurrentIndex(0);
    form->dtpStartTime->setTime(QTime(23, 0, 0));
    form->dtpEndTime->setTime(QTime(1, 0, 0));
    form->seVolume->setValue(60);
    form->btnAppend->click();
    EXPECT_EQ(fileText(planFile), "1002\tJazz FM\t2\t1900-01-04 23:00:00\t1899-12-30 01:00:00\t1\t60\r\n");

    choose(*form, "City News");
    form->cbbAction->setCurrentIndex(0);
    form->cbbFrequency->setCurrentIndex(0);
    form->dtpEndDate->setDate(QDate(2026, 12, 13));
    form->btnAppend->click();
    form->cbbFrequency->setCurrentIndex(1);
    form->btnAppend->click();
    EXPECT_EQ(fileText(planFile), "1002\tJazz FM\t2\t1900-01-04 23:00:00\t1899-12-30 01:00:00\t1\t60\r\n"
                                  "1001\tCity News\t0\t2026-12-12 23:00:00\t2026-12-13 01:00:00\t0\t60\r\n"
                                  "1001\tCity News\t1\t1899-12-30 23:00:00\t1899-12-30 01:00:00\t0\t60\r\n");
    ASSERT_EQ(form->lvPlan->topLevelItemCount(), 3);
    EXPECT_EQ(rowTexts(*form, 0), QStringList({"1", "Record", "Jazz FM", "Weekly", "Saturday 23:00:00",
                                               "Monday 01:00:00", "60"}));
    EXPECT_EQ(rowTexts(*form, 2).first(), "3");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(TaskWindowTest, SelectingARowLoadsTheEditorAndModifyWritesOnlyChanges)
{
    putFile(planFile, kFourTasks);
    TPlanList list(planFile);
    auto form = open(list);
    list.Items(1)->Running = true;
    form->lvPlan->setCurrentItem(form->lvPlan->topLevelItem(1));
    EXPECT_EQ(form->edtName->text(), "Two");
    EXPECT_EQ(form->edtID->text(), "2");
    EXPECT_EQ(form->cbbAction->currentIndex(), 1);
    EXPECT_EQ(form->cbbFrequency->currentIndex(), 2);
    EXPECT_TRUE(form->cbbStartWeek->isVisible());
    EXPECT_EQ(form->cbbStartWeek->currentIndex(), 0);
    EXPECT_EQ(form->cbbEndWeek->currentIndex(), 4);
    EXPECT_EQ(form->dtpEndTime->time(), QTime(7, 30, 0));
    EXPECT_EQ(form->seVolume->value(), 60);

    std::filesystem::remove(planFile);
    form->btnModify->click();
    EXPECT_EQ(fileText(planFile), "<missing>") << "nothing changed, nothing written";

    form->cbbAction->setCurrentIndex(0);
    form->seVolume->setValue(70);
    form->btnModify->click();
    EXPECT_EQ(list.Items(1)->Volume, 70);
    EXPECT_TRUE(list.Items(1)->Running) << "a running task keeps running with the new values";
    EXPECT_EQ(rowTexts(*form, 1),
              QStringList({"2", "Play", "Two", "Weekly", "Monday 07:00:00", "Friday 07:30:00", "70"}));
    EXPECT_NE(fileText(planFile).find("2\tTwo\t2\t1899-12-30 07:00:00\t1900-01-03 07:30:00\t0\t70\r\n"),
              std::string::npos);

    form->lvPlan->setCurrentItem(form->lvPlan->topLevelItem(2));
    EXPECT_EQ(form->dtpStartDate->date(), QDate(2026, 12, 24));
    EXPECT_EQ(form->dtpStartTime->time(), QTime(20, 15, 30));
    EXPECT_TRUE(form->dtpStartDate->isEnabled());
    EXPECT_FALSE(form->cbbStartWeek->isVisible());
}

TEST_F(TaskWindowTest, DeleteSkipsRunningTasksAndAlwaysSaves)
{
    putFile(planFile, kFourTasks);
    TPlanList list(planFile);
    auto form = open(list);
    list.Items(1)->Running = true;
    selectRows(*form, {0, 1, 2});
    form->btnDelete->click();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Name, "Two");
    EXPECT_EQ(list.Items(1)->Name, "Four");
    EXPECT_EQ(form->lvPlan->topLevelItemCount(), 2);
    EXPECT_EQ(fileText(planFile), "2\tTwo\t2\t1899-12-30 07:00:00\t1900-01-03 07:30:00\t1\t60\r\n"
                                  "4\tFour\t1\t1899-12-30 10:00:00\t1899-12-30 11:00:00\t0\t50\r\n");

    std::filesystem::remove(planFile);
    selectRows(*form, {0});
    form->btnDelete->click();
    EXPECT_EQ(list.Count(), 2) << "the running task stays";
    EXPECT_NE(fileText(planFile), "<missing>") << "saved even when nothing was deleted";

    // The Delete key of the list deletes too; the row now last is selected after it.
    selectRows(*form, {1});
    form->lvPlan->setFocus();
    QTest::keyClick(form->lvPlan, Qt::Key_Delete);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(form->lvPlan->currentItem(), form->lvPlan->topLevelItem(0));
    EXPECT_TRUE(form->lvPlan->topLevelItem(0)->isSelected());
}

} // namespace
