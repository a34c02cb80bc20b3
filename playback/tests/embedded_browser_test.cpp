#include "platform/media/media_session.h"
#include "platform/media/real_control.h"
#include "platform/media/wmp_control.h"
#include "playback/browser/embedded_browser.h"
#include "tests/support/http_test_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cfenv>
#include <gtest/gtest.h>
#include <sstream>

namespace ferlio {
namespace {

using test::HttpTestServer;

bool waitUntil(const std::function<bool()> &condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

std::vector<std::string> navigations(const QSignalSpy &spy)
{
    std::vector<std::string> urls;
    for (const auto &arguments : spy)
        urls.push_back(arguments.at(0).toString().toStdString());
    return urls;
}

TEST(EmbeddedBrowser, DefaultsAndTheHostAnswersMadeOfThem)
{
    TEmbeddedBrowser browser;
    EXPECT_EQ(browser.DownloadOptions(),
              (TDownloadControlOptions {TDownloadControlOption::DownloadImages,
                                        TDownloadControlOption::DownloadVideos,
                                        TDownloadControlOption::DownloadBGSounds}));
    EXPECT_EQ(browser.AmbientDownloadControl(), 0x70);
    const TDocHostUIInfo info = browser.GetHostInfo();
    EXPECT_EQ(info.cbSize, 20u);
    EXPECT_EQ(info.dwFlags, 0x44000u); // forms auto-complete and themes
    EXPECT_EQ(info.dwDoubleClick, 0u);
    EXPECT_EQ(browser.ScriptErrorAction, TScriptErrorAction::eaContinue);
    EXPECT_EQ(browser.DisableCtrlShortcuts(), "N");
    EXPECT_EQ(browser.ZoomPercent, 100);
    EXPECT_EQ(browser.DropHandlingType, TDragDropHandlingType::ddtMS);
    EXPECT_TRUE(browser.DisableErrors.fpExceptions());
    EXPECT_TRUE(browser.loadImages());
    EXPECT_NE(browser.view()->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(browser.ReadyState(), 0);
    EXPECT_EQ(browser.Document(), nullptr);
}

TEST(EmbeddedBrowser, OptionSetsGiveFlagSumsAndTheControlAsksAgain)
{
    struct Case {
        TUserInterfaceOptions ui;
        TDownloadControlOptions download;
        std::uint32_t uiFlags;
        int downloadFlags;
        bool border, scrollBars, images;
    } cases[] = {
        // the bulletin window and the info bar
        {{TUserInterfaceOption::DontUse3DBorders, TUserInterfaceOption::DontUseScrollBars},
         {TDownloadControlOption::DownloadImages, TDownloadControlOption::DownloadVideos,
          TDownloadControlOption::DownloadBGSounds},
         0xC,
         0x70,
         false,
         false,
         true},
        // the web-page engine
        {{TUserInterfaceOption::EnablesFormsAutoComplete, TUserInterfaceOption::EnableThemes},
         {},
         0x44000,
         0,
         true,
         true,
         false},
        {{TUserInterfaceOption::DisableUntrustedProtocol, TUserInterfaceOption::DialogBox},
         {TDownloadControlOption::Offline, TDownloadControlOption::Silent},
         0x1000001,
         static_cast<int>(0xC0000000u),
         true,
         true,
         false},
    };
    for (const Case &c : cases) {
        TEmbeddedBrowser browser;
        browser.SetUserInterfaceOptions(c.ui);
        browser.SetDownloadOptions(c.download);
        EXPECT_EQ(browser.GetHostInfo().dwFlags, c.uiFlags);
        EXPECT_EQ(browser.AmbientDownloadControl(), c.downloadFlags);
        EXPECT_EQ(browser.view()->frameShape() != QFrame::NoFrame, c.border);
        EXPECT_EQ(browser.view()->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, c.scrollBars);
        EXPECT_EQ(browser.loadImages(), c.images);
    }
}

TEST(EmbeddedBrowser, NavigateUrlTakesFoldersBlanksPathsAndLocations)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string file = dir.filePath("page.html").toStdString();
    QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
    struct Case {
        std::string url;
        std::vector<std::string> navigated;
    } cases[] = {
        {folder, {"file://" + folder}}, // "file:///tmp/..."
        {file, {file}},
        {"http://127.0.0.1:9/page.html", {"http://127.0.0.1:9/page.html"}},
        {"   ", {}},
        {"", {}},
        {" \t", {}},
    };
    for (const Case &c : cases) {
        TEmbeddedBrowser browser;
        QSignalSpy spy(&browser, &platform::BrowserControl::beforeNavigate);
        EXPECT_TRUE(browser.NavigateUrl(c.url)) << c.url;
        EXPECT_EQ(navigations(spy), c.navigated) << c.url;
    }
    EXPECT_EQ(QString::fromStdString("file://" + folder).left(8), "file:///");
}

TEST(EmbeddedBrowser, FolderNamesWithLocationSyntaxStillShowTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("a#b?c%41 d");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile(folder + "/inside.txt").open(QIODevice::WriteOnly);
    TEmbeddedBrowser browser;
    QSignalSpy spy(&browser, &platform::BrowserControl::beforeNavigate);
    ASSERT_TRUE(browser.NavigateUrl(folder.toStdString()));
    EXPECT_EQ(navigations(spy),
              std::vector<std::string> {"file://" + dir.path().toStdString() + "/a%23b%3Fc%2541 d"});
    ASSERT_TRUE(waitUntil([&] { return browser.ReadyState() == 4; }));
    EXPECT_TRUE(browser.view()->toPlainText().contains("inside.txt"));
}

TEST(EmbeddedBrowser, NavigateUrlWaits)
{
    HttpTestServer server;
    server.on("/page", HttpTestServer::file("<title>Page</title>", "text/html"));
    server.on("/stall", HttpTestServer::stalled("<html>" + std::string(5000, 'x'), 10));

    TEmbeddedBrowser noWait;
    EXPECT_TRUE(noWait.NavigateUrl(server.url("/page"), 0));
    EXPECT_EQ(noWait.ReadyState(), 1); // a wait of 0 does not wait

    TEmbeddedBrowser complete;
    EXPECT_TRUE(complete.NavigateUrl(server.url("/page"), 5000));
    EXPECT_EQ(complete.ReadyState(), 4);
    EXPECT_EQ(complete.Document()->title, "Page");

    TEmbeddedBrowser runsOut;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(runsOut.NavigateUrl(server.url("/stall"), 300));
    EXPECT_GE(timer.elapsed(), 300);
    // It gave up before the stalled page came in whole, whatever the machine's load.
    EXPECT_NE(runsOut.ReadyState(), 4);

    TEmbeddedBrowser brokenOff;
    int calls = 0;
    brokenOff.OnBusyWait = [&](TCustomEmbeddedBrowser *, bool &stop) { stop = ++calls == 3; };
    EXPECT_FALSE(brokenOff.NavigateUrl(server.url("/stall"), 5000));
    EXPECT_EQ(calls, 3);

    TEmbeddedBrowser stopped; // a stop request ends the wait without breaking it off
    stopped.OnBusyWait = [&](TCustomEmbeddedBrowser *sender, bool &) { sender->Stop(); };
    EXPECT_TRUE(stopped.NavigateUrl(server.url("/stall"), 5000));
}

TEST(EmbeddedBrowser, LoadFromStreamRewindsAndNavigatesBlankOnlyWithoutADocument)
{
    TEmbeddedBrowser browser;
    QSignalSpy spy(&browser, &platform::BrowserControl::beforeNavigate);
    std::vector<std::string> completed;
    const platform::HtmlDocument *completedDocument = nullptr;
    browser.OnDocumentComplete = [&](TCustomEmbeddedBrowser *sender, const platform::HtmlDocument *document,
                                     const std::string &url) {
        EXPECT_EQ(sender, &browser);
        completedDocument = document;
        completed.push_back(url);
    };
    std::stringstream page;
    page << "<object classid='clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6'></object>";
    EXPECT_TRUE(page.good());
    browser.LoadFromStream(page); // read position at the end: rewound first
    EXPECT_EQ(navigations(spy), std::vector<std::string> {"about:blank"});
    ASSERT_TRUE(waitUntil([&] { return !completed.empty(); }));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(completed, std::vector<std::string> {"about:blank"}); // once per load
    EXPECT_EQ(completedDocument, browser.Document());
    EXPECT_EQ(browser.Document()->objects.size(), 1u);

    std::istringstream second("<title>Second</title>");
    browser.LoadFromStream(second);
    EXPECT_EQ(spy.count(), 1); // a document exists now
    ASSERT_TRUE(waitUntil([&] { return completed.size() == 2; }));
    EXPECT_EQ(browser.Document()->title, "Second");
    EXPECT_TRUE(browser.Document()->objects.empty());
}

TEST(EmbeddedBrowser, PagePlayerObjectsRunUnlessRunningControlsIsForbidden)
{
    platform::setExtraMediaOptions({{"ao", "null"}, {"ao-null-untimed", "yes"}});
    HttpTestServer server;
    server.on("/player.html",
              HttpTestServer::file("<object classid='clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6'>"
                                   "<param name=URL value='http://127.0.0.1:9/s.wma'>"
                                   "<param name=autoStart value=0></object>"
                                   "<object classid='clsid:CFCDAA03-8BE4-11cf-B84B-0020AFBBCCFA'>"
                                   "<param name=SRC value='/r.ram'></object>",
                                   "text/html"));
    for (const bool forbidden : {false, true}) {
        TEmbeddedBrowser browser;
        if (forbidden)
            browser.SetDownloadOptions({TDownloadControlOption::NoRunActiveXCtls});
        ASSERT_TRUE(browser.NavigateUrl(server.url("/player.html"), 5000));
        const auto &objects = browser.Document()->objects;
        ASSERT_EQ(objects.size(), 2u);
        auto *wmp = qobject_cast<platform::WmpControl *>(objects[0].object);
        auto *real = qobject_cast<platform::RealControl *>(objects[1].object);
        if (forbidden) {
            EXPECT_EQ(objects[0].object, nullptr);
            EXPECT_EQ(objects[1].object, nullptr);
            continue;
        }
        ASSERT_NE(wmp, nullptr);
        ASSERT_NE(real, nullptr);
        EXPECT_EQ(wmp->URL(), "http://127.0.0.1:9/s.wma");
        EXPECT_FALSE(wmp->settings().autoStart());
        EXPECT_EQ(real->GetSource(), server.url("/r.ram")); // relative to the page
    }
    platform::setExtraMediaOptions({});
}

TEST(EmbeddedBrowser, EventsReachTheCallbacks)
{
    HttpTestServer server;
    server.on("/news", HttpTestServer::file("<title>News</title>", "text/html"));
    server.on("/gone", HttpTestServer::status(404, "Not Found"));
    TEmbeddedBrowser browser;
    std::vector<std::string> events;
    browser.OnDocumentComplete = [&](TCustomEmbeddedBrowser *, const platform::HtmlDocument *,
                                     const std::string &url) { events.push_back("complete " + url); };
    browser.OnNavigateError = [&](TCustomEmbeddedBrowser *, const std::string &url, int status) {
        events.push_back("error " + url + " " + std::to_string(status));
    };
    browser.OnTitleChange = [&](TCustomEmbeddedBrowser *, const std::string &text) {
        events.push_back("title " + text);
    };
    EXPECT_TRUE(browser.NavigateUrl(server.url("/news"), 5000));
    EXPECT_TRUE(browser.NavigateUrl(server.url("/gone"), 5000));
    EXPECT_EQ(events,
              (std::vector<std::string> {"title News", "complete " + server.url("/news"),
                                         "error " + server.url("/gone") + " 404",
                                         "title " + server.url("/gone"), "complete " + server.url("/gone")}));
}

TEST(EmbeddedBrowser, CtrlShortcutsListedAreSwallowed)
{
    TEmbeddedBrowser browser;
    QSignalSpy swallowed(&browser, &platform::BrowserControl::ctrlKeySwallowed);
    QTest::keyClick(browser.view(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(browser.view(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(swallowed.count(), 1);
    browser.SetDisableCtrlShortcuts("NP");
    QTest::keyClick(browser.view(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(swallowed.count(), 2);
}

TEST(EmbeddedBrowser, FloatingPointExceptionsOffMasksEveryOneAndOnRestoresTheDefault)
{
    const int initial = fegetexcept();
    TEmbeddedBrowser browser;
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    browser.DisableErrors.SetfpExceptions(false);
    EXPECT_FALSE(browser.DisableErrors.fpExceptions());
    EXPECT_EQ(fegetexcept(), 0);
    feenableexcept(FE_OVERFLOW);
    browser.DisableErrors.SetfpExceptions(true);
    EXPECT_EQ(fegetexcept(), initial);
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(initial);
}

} // namespace
} // namespace ferlio
