#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "mainwindow/adjust_time.h"
#include "platform/system/system_clock.h"
#include "tests/support/sntp_test_server.h"

#include "mainwindow/tests/message_catcher.h"
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;
using ferlio::test::SntpTestServer;

constexpr double kServerTime = 1936001220.0; // 2031-05-07, the start of a minute
constexpr int kLongWaitMs = 20000;

class AdjustTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root.path().toStdString() + "/");
        ResetLogForTesting();
        platform::setSystemTimeHandler([this](int64_t micros) {
            setTimes.push_back(micros);
            return clockAccepts;
        });
        window.show();
    }
    void TearDown() override
    {
        platform::setSystemTimeHandler({});
        ResetLogForTesting();
    }

    // Clicks Adjust Time for the server text, counting the window's timer ticks while it waits.
    void adjust(const std::string &server, uint16_t port, int timeoutMs)
    {
        window.ServerCmb->setEditText(QString::fromStdString(server));
        window.SetSntpForTesting(port, timeoutMs);
        QTimer ticker(&window);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            if (!window.btnAdjust->isEnabled() && QApplication::overrideCursor())
                ++ticksWhileWaiting;
        });
        ticker.start(5);
        window.btnAdjust->click();
    }

    QTemporaryDir root;
    TfrmAdjustTime window;
    ferlio::testing::MessageCatcher messages;
    std::vector<int64_t> setTimes;
    bool clockAccepts = true;
    int ticksWhileWaiting = 0;
};

TEST_F(AdjustTimeTest, GoodReplySetsTheClockShowsBothTimesAndCloses)
{
    EXPECT_EQ(window.ServerCmb->currentIndex(), 0);
    EXPECT_EQ(window.ServerCmb->count(), 5);
    SntpTestServer server([](const std::string &request) {
        return std::vector<std::string> {SntpTestServer::reply(request, kServerTime)};
    });
    auto started = std::chrono::steady_clock::now();
    adjust("127.0.0.1", server.port(), kLongWaitMs);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    ASSERT_EQ(setTimes.size(), 1u);
    EXPECT_GE(setTimes[0], static_cast<int64_t>(kServerTime * 1e6));
    EXPECT_LE(setTimes[0], static_cast<int64_t>((kServerTime + elapsed) * 1e6));
    ASSERT_EQ(messages.texts.size(), 1u);
    const std::string &text = messages.texts[0];
    EXPECT_EQ(text.rfind(LangStrings(95), 0), 0u) << text;
    std::string standard = "\n" + LangStrings(96);
    size_t at = text.find(standard);
    ASSERT_NE(at, std::string::npos) << text;
    std::string shown = text.substr(at + standard.size(), text.find('\n', at + 1) - at - standard.size());
    bool serverTimeShown = false;
    for (int second = 0; second <= std::ceil(elapsed); ++second)
        serverTimeShown = serverTimeShown || shown == SystemDateTimeText(kServerTime + second);
    EXPECT_TRUE(serverTimeShown) << shown;
    EXPECT_EQ(text.substr(text.size() - LangStrings(97).size() - 2), "\n\n" + LangStrings(97));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.btnAdjust->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AdjustTimeTest, FailuresShowTheErrorOrNothingAndKeepTheWindow)
{
    struct Case {
        const char *name;
        std::function<std::vector<std::string>(const std::string &)> answer;
        std::string host = "127.0.0.1";
        int timeoutMs = kLongWaitMs;
        bool clockAccepts = true;
        bool errorShown = true;
    };
    auto spoiled = [](std::function<void(std::string &)> spoil) {
        return [spoil](const std::string &request) {
            std::string reply = SntpTestServer::reply(request, kServerTime);
            spoil(reply);
            return std::vector<std::string> {reply};
        };
    };
    auto good = spoiled([](std::string &) {});
    const Case cases[] = {
        {"time 0", spoiled([](std::string &r) { SntpTestServer::setTimestampAt(r, 40, 0); }), "127.0.0.1",
         kLongWaitMs, true, false},
        {"kiss-of-death", spoiled([](std::string &r) {
             r[1] = 0;
             r.replace(12, 4, "DENY");
         })},
        {"truncated", spoiled([](std::string &r) { r.resize(40); })},
        {"forged", spoiled([](std::string &r) { SntpTestServer::setTimestampAt(r, 24, 12345); }), "127.0.0.1",
         400},
        {"silent", [](const std::string &) { return std::vector<std::string> {}; }, "127.0.0.1", 400},
        {"unknown host", good, "bad..host"},
        {"empty server text", good, ""},
        {"clock refused", good, "127.0.0.1", kLongWaitMs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SntpTestServer server(c.answer);
        messages.texts.clear();
        setTimes.clear();
        ticksWhileWaiting = 0;
        clockAccepts = c.clockAccepts;
        window.show();
        adjust(c.host, server.port(), c.timeoutMs);
        if (c.errorShown) {
            EXPECT_EQ(messages.texts, std::vector<std::string> {LangStrings(98)});
        } else {
            EXPECT_TRUE(messages.texts.empty());
        }
        EXPECT_EQ(setTimes.size(), c.clockAccepts ? 0u : 1u);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.btnAdjust->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (c.timeoutMs < kLongWaitMs) {
            EXPECT_GT(ticksWhileWaiting, 0); // the window kept handling its events while waiting
        }
    }
}

} // namespace
