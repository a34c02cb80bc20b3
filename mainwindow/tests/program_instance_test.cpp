#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "mainwindow/program_instance.h"
#include "tests/support/scoped_env.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ferlio::testing::ScopedEnv;

TEST(ProgramInstance, ASecondStartShowsAHiddenOrMinimizedMainWindow)
{
    QTemporaryDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().toStdString());
    ferlio::SetAppPathForTesting(dir.path().toStdString() + "/");
    ferlio::ResetLogForTesting();
    QMainWindow window;
    platform::SingleInstance running(ferlio::kInstanceName);
    ASSERT_EQ(running.claim(), platform::SingleInstance::Claim::First);
    ferlio::ConnectShowInstance(running, window);

    // Hidden (as in the tray), then minimized.
    for (bool minimized : {false, true}) {
        if (minimized)
            window.showMinimized();
        else
            window.hide();
        platform::SingleInstance second(ferlio::kInstanceName);
        EXPECT_EQ(second.claim(), platform::SingleInstance::Claim::Other);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && !window.isMinimized(); }, 5000))
            << (minimized ? "minimized" : "hidden");
    }
    ferlio::ResetLogForTesting();
}

} // namespace
