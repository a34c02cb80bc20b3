#include "foundation/shared_routines.h"
#include "mainwindow/shut_down.h"
#include "platform/system/power.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ferlio;

// Records power-off requests instead of making them.
class PowerOffDouble {
public:
    explicit PowerOffDouble(bool accepts)
    {
        platform::setPowerOffHandler([this, accepts] {
            ++calls;
            return accepts;
        });
    }
    ~PowerOffDouble() { platform::setPowerOffHandler({}); }
    int calls = 0;
};

class ShutDownTest : public ::testing::Test {
protected:
    TTimedShutDown make()
    {
        return TTimedShutDown(&owner, {[this] { steps.push_back("shutdown application"); }, &ShutdownWindows,
                                       [this] { steps.push_back("terminate"); },
                                       [this] { steps.push_back("cancelled"); }});
    }

    // Runs the procedure; act is called with the dialog once it shows.
    void run(TTimedShutDown &shutDown, const std::function<void(TfrmShutDown &)> &act)
    {
        bool acted = false;
        std::function<void()> poll = [&] {
            if (TfrmShutDown *dialog = shutDown.Dialog(); dialog && dialog->isVisible()) {
                acted = true;
                act(*dialog);
            } else {
                QTimer::singleShot(5, poll);
            }
        };
        QTimer::singleShot(0, poll);
        shutDown.Run();
        EXPECT_TRUE(acted);
        EXPECT_FALSE(shutDown.Active());
    }

    QWidget owner;
    std::vector<std::string> steps;
};

TEST_F(ShutDownTest, CancelKeepsTheProgramRunning)
{
    PowerOffDouble power(true);
    TTimedShutDown shutDown = make();
    run(shutDown, [](TfrmShutDown &dialog) { dialog.btnCancel->click(); });
    EXPECT_EQ(steps, std::vector<std::string> {"cancelled"});
    EXPECT_EQ(power.calls, 0);
}

TEST_F(ShutDownTest, ClosingTheWindowIsACancel)
{
    PowerOffDouble power(true);
    TTimedShutDown shutDown = make();
    run(shutDown, [](TfrmShutDown &dialog) { dialog.close(); });
    EXPECT_EQ(steps, std::vector<std::string> {"cancelled"});
    EXPECT_EQ(power.calls, 0);
}

TEST_F(ShutDownTest, ConfirmingClosesDownPowersOffAndEnds)
{
    PowerOffDouble power(true);
    TTimedShutDown shutDown = make();
    run(shutDown, [](TfrmShutDown &dialog) { dialog.btnOk->click(); });
    EXPECT_EQ(steps, (std::vector<std::string> {"shutdown application", "terminate"}));
    EXPECT_EQ(power.calls, 1);
}

TEST_F(ShutDownTest, TheCountdownRunsOutAfterThirtySecondsAndConfirms)
{
    PowerOffDouble power(true);
    TTimedShutDown shutDown = make();
    std::vector<std::string> shown;
    run(shutDown, [&](TfrmShutDown &dialog) {
        shown.push_back(dialog.lblCountdown->text().toStdString());
        for (int tick = 0; tick < kShutDownCountdownSeconds && dialog.isVisible(); ++tick) {
            dialog.tmrShutdownTimer();
            shown.push_back(dialog.lblCountdown->text().toStdString());
        }
    });
    ASSERT_EQ(shown.size(), 31u);
    EXPECT_EQ(shown.front(), "30");
    EXPECT_EQ(shown[1], "29");
    EXPECT_EQ(shown.back(), "0");
    EXPECT_EQ(steps, (std::vector<std::string> {"shutdown application", "terminate"}));
    EXPECT_EQ(power.calls, 1);
}

TEST_F(ShutDownTest, ARefusedPowerOffLeavesTheProgramClosedDownButRunning)
{
    PowerOffDouble power(false);
    TTimedShutDown shutDown = make();
    run(shutDown, [](TfrmShutDown &dialog) { dialog.btnOk->click(); });
    EXPECT_EQ(steps, std::vector<std::string> {"shutdown application"});
    EXPECT_EQ(power.calls, 1);
}

TEST_F(ShutDownTest, ASecondRunWhileTheCountdownShowsDoesNothing)
{
    PowerOffDouble power(true);
    TTimedShutDown shutDown = make();
    int dialogs = 0;
    run(shutDown, [&](TfrmShutDown &dialog) {
        ++dialogs;
        // The main timer keeps ticking in the dialog's loop and may ask again.
        shutDown.Run();
        dialog.btnCancel->click();
    });
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(steps, std::vector<std::string> {"cancelled"});
}

TEST_F(ShutDownTest, TheCountdownStartsAgainAtThirtyEachTimeItShows)
{
    PowerOffDouble power(true);
    TTimedShutDown shutDown = make();
    for (int round = 0; round < 2; ++round)
        run(shutDown, [](TfrmShutDown &dialog) {
            EXPECT_EQ(dialog.Countdown(), kShutDownCountdownSeconds);
            EXPECT_TRUE(dialog.tmrShutdown->isActive());
            EXPECT_EQ(dialog.windowTitle(), "Auto shut down");
            if (const char *folder = std::getenv("FERLIO_SCREENSHOTS"))
                dialog.grab().save(QString(folder) + "/shut_down.png");
            dialog.tmrShutdownTimer();
            dialog.btnCancel->click();
        });
    EXPECT_EQ(steps, (std::vector<std::string> {"cancelled", "cancelled"}));
}

} // namespace
