// Processing touches the program's windows only on the GUI thread: a call from the processing thread
// runs there while the GUI thread answers, and never once it has given up waiting. A minimised main
// window is shown again.

#include "crashreport/capture/exception_info.h"
#include "crashreport/process/program_windows.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace crashtrap {
namespace {

TEST(ProgramWindows, ACallFromAnotherThreadRunsOnTheGuiThreadOrNever)
{
    TExceptionInfo info; // a worker's exception: the GUI thread runs on
    info.MainThread = false;
    std::atomic<int> ranOnGui {0}, ranElsewhere {0};
    const auto procedure = [&] { (QThread::currentThread() == qApp->thread() ? ranOnGui : ranElsewhere)++; };

    std::atomic<bool> answered {false}, done {false};
    std::thread processing([&] {
        answered = RunWithProgramWindows(info, procedure);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 30000));
    processing.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(ranOnGui, 1);

    // The GUI thread is busy (here: joining) until the caller gives up; the call is then dropped.
    std::thread late([&] { answered = RunWithProgramWindows(info, procedure); });
    late.join();
    EXPECT_FALSE(answered);
    QCoreApplication::processEvents();
    EXPECT_EQ(ranOnGui, 1);
    EXPECT_EQ(ranElsewhere, 0);
}

TEST(ProgramWindows, AMinimisedMainWindowIsShownAgain)
{
    QWidget main;
    main.resize(200, 100);
    main.show();
    main.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.isMinimized(); }, 10000));
    BringBackMainWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isMinimized() && main.isVisible(); }, 10000));
}

} // namespace
} // namespace crashtrap
