#include "mainwindow/bulletin_window.h"
#include "tests/support/http_test_server.h"

#include "mainwindow/tests/test_files.h"
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;
using Phase = TfrmBulletin::TFadePhase;
using ferlio::test::HttpTestServer;

class BulletinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = dir.path().toStdString() + "/bulletin.html";
        ferlio::testing::putFile(page, "<html><head><title>Ferlio news</title></head>"
                                       "<body><p>Version 2 is out.</p></body></html>");
    }
    void TearDown() override { delete frmBulletin.data(); }

    // A bulletin whose page has loaded, its fade timer waiting for the first step.
    TfrmBulletin *loaded(int mode, const std::string &size)
    {
        TfrmBulletin *window = ShowBulletinWindow(mode, page, size, [this] { ++destroyed; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->Phase() == Phase::Loaded; }, 20000));
        EXPECT_TRUE(window->tmrFade.isActive());
        EXPECT_EQ(window->tmrFade.interval(), 3000);
        EXPECT_FALSE(window->isVisible());
        return window;
    }

    bool gone()
    {
        return QTest::qWaitFor([] { return frmBulletin.isNull(); }, 20000);
    }

    QTemporaryDir dir;
    std::string page;
    int destroyed = 0;
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    int right = area.x() + area.width();
};

TEST_F(BulletinTest, SizeTextGivesWidthHeightAndDisplayTime)
{
    struct Case {
        const char *size;
        int width, height, displayMs;
    };
    const Case cases[] = {
        {"400,300,10", 400, 300, 10000}, {"", 280, 250, 30000},      {"x,300", 280, 300, 30000},
        {"320,200", 320, 200, 30000},    {"300,,5", 300, 250, 5000}, {"-5,2e2, 7", 280, 250, 30000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        TfrmBulletin *window = ShowBulletinWindow(1, "about:blank", c.size);
        EXPECT_EQ(window->size(), QSize(c.width, c.height));
        EXPECT_EQ(window->DisplayTime, c.displayMs);
        EXPECT_EQ(window, frmBulletin.data()); // one window, reused
    }
}

TEST_F(BulletinTest, ModeOneSlidesInAtTheBottomRightStaysAndSlidesOut)
{
    TfrmBulletin *window = loaded(1, "200,100,10");
    EXPECT_EQ(window->windowTitle(), "Ferlio news");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_EQ(window->parent(), nullptr);

    window->tmrFadeTimer();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(right, area.y() + area.height() - 100));
    EXPECT_EQ(window->tmrFade.interval(), 10);
    int steps = 0;
    while (window->Phase() == Phase::SlidingIn && steps < 100) {
        int before = window->x();
        window->tmrFadeTimer();
        if (window->Phase() == Phase::SlidingIn) {
            EXPECT_EQ(window->x(), before - 10);
        }
        ++steps;
    }
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(window->x(), right - 200);
    EXPECT_EQ(window->tmrFade.interval(), 10000);

    window->tmrFadeTimer(); // the display time has passed
    EXPECT_EQ(window->Phase(), Phase::SlidingOut);
    EXPECT_EQ(window->tmrFade.interval(), 9);
    for (steps = 0; !frmBulletin.isNull() && window->isVisible() && steps < 100; ++steps)
        window->tmrFadeTimer();
    EXPECT_EQ(steps, 20);
    EXPECT_TRUE(gone());
    EXPECT_EQ(destroyed, 1);
}

TEST_F(BulletinTest, ModeTwoCentresAndStays)
{
    TfrmBulletin *window = loaded(2, "300,200,1");
    window->tmrFadeTimer();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->tmrFade.isActive());
    EXPECT_EQ(window->pos(),
              QPoint(area.x() + (area.width() - 300) / 2, area.y() + (area.height() - 200) / 2));
    window->tmrFadeTimer();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(frmBulletin.isNull());
}

TEST_F(BulletinTest, OtherModesCloseUnseen)
{
    for (int mode : {0, 3, -1}) {
        SCOPED_TRACE(mode);
        TfrmBulletin *window = loaded(mode, "");
        window->tmrFadeTimer();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(gone());
    }
    EXPECT_EQ(destroyed, 3);
}

TEST_F(BulletinTest, DisplayTimesEqualToStepIntervalsDoNotSkipPhases)
{
    for (const char *size : {"200,100,3", "200,100,0"}) {
        SCOPED_TRACE(size);
        TfrmBulletin *window = loaded(1, size);
        window->tmrFadeTimer();
        EXPECT_EQ(window->Phase(), Phase::SlidingIn); // not straight to sliding out
        while (window->Phase() == Phase::SlidingIn)
            window->tmrFadeTimer();
        EXPECT_EQ(window->x(), right - 200);
        EXPECT_EQ(window->Phase(), Phase::Shown);
        EXPECT_TRUE(window->tmrFade.isActive());
        window->tmrFadeTimer();
        EXPECT_EQ(window->Phase(), Phase::SlidingOut);
        while (window->Phase() == Phase::SlidingOut && window->isVisible())
            window->tmrFadeTimer();
        EXPECT_TRUE(gone());
    }
}

TEST_F(BulletinTest, PagesThatFailOrNeverLoadDoNotKeepTheWindow)
{
    HttpTestServer server;
    server.on("/stalled.html", HttpTestServer::stalled("<html><body>never ends</body></html>", 6));
    for (const std::string path : {"/stalled.html", "/missing.html"}) {
        SCOPED_TRACE(path);
        auto *window = new TfrmBulletin;
        frmBulletin = window;
        window->LoadTimeLimit = 300;
        bool everShown = false;
        QObject::connect(&window->tmrFade, &QTimer::timeout, [&] { everShown = true; });
        window->ShowBulletin(1, server.url(path), "");
        EXPECT_TRUE(gone());
        EXPECT_FALSE(everShown);
    }
}

} // namespace
