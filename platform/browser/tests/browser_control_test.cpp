#include "platform/browser/browser_control.h"
#include "platform/browser/player_objects.h"
#include "platform/media/media_session.h"
#include "platform/media/real_control.h"
#include "platform/media/wmp_control.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace platform {
namespace {

using ferlio::test::HttpTestServer;

bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

void settle(int ms = 200)
{
    waitFor([] { return false; }, ms);
}

std::string png()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct Recorder {
    explicit Recorder(BrowserControl &browser)
    {
        QObject::connect(&browser, &BrowserControl::documentComplete,
                         [this](const QString &url) { events.push_back("complete " + url.toStdString()); });
        QObject::connect(&browser, &BrowserControl::navigateError, [this](const QString &url, int status) {
            events.push_back("error " + url.toStdString() + " " + std::to_string(status));
        });
        QObject::connect(&browser, &BrowserControl::titleChange,
                         [this](const QString &title) { events.push_back("title " + title.toStdString()); });
    }
    bool completed() const
    {
        for (const auto &event : events)
            if (event.rfind("complete ", 0) == 0)
                return true;
        return false;
    }
    std::vector<std::string> events;
};

TEST(BrowserControl, PageLoadsWithTitleObjectsAndCompletesOnceQueued)
{
    HttpTestServer server;
    server.on("/page.html", HttpTestServer::file(
                                "<html><head><title>Station</title></head><body><p>Hello</p>"
                                "<object classid='clsid:x'><param name=URL value=a></object></body></html>",
                                "text/html; charset=utf-8"));
    BrowserControl browser;
    Recorder recorder(browser);
    EXPECT_EQ(browser.readyState(), 0);
    EXPECT_EQ(browser.document(), nullptr);
    browser.navigate(server.url("/page.html"));
    EXPECT_EQ(browser.readyState(), 1);
    EXPECT_TRUE(recorder.events.empty()); // never inside the call
    ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
    settle();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string> {"title Station", "complete " + server.url("/page.html")}));
    EXPECT_EQ(browser.readyState(), 4);
    ASSERT_NE(browser.document(), nullptr);
    EXPECT_EQ(browser.document()->objects.size(), 1u);
    EXPECT_EQ(browser.document()->objects[0].object, nullptr); // no factory set
    EXPECT_TRUE(browser.view()->toPlainText().contains("Hello"));
}

TEST(BrowserControl, FailedNavigationReportsErrorThenCompletesWithAnErrorPage)
{
    HttpTestServer server;
    server.on("/gone", HttpTestServer::status(404, "Not Found"));
    std::string refused;
    {
        HttpTestServer closed;
        refused = closed.url("/x");
    }
    struct Case {
        std::string url, expected;
    } cases[] = {{server.url("/gone"), "error " + server.url("/gone") + " 404"},
                 {refused, "error " + refused + " 0"}};
    for (const Case &c : cases) {
        BrowserControl browser;
        Recorder recorder(browser);
        browser.navigate(c.url);
        ASSERT_TRUE(waitFor([&] { return recorder.completed(); })) << c.url;
        ASSERT_EQ(recorder.events.size(), 3u) << c.url;
        EXPECT_EQ(recorder.events[0], c.expected);
        EXPECT_EQ(recorder.events[2], "complete " + c.url);
        EXPECT_EQ(browser.readyState(), 4);
    }
}

TEST(BrowserControl, MediaResponseBecomesAPageWithOneWindowsMediaObject)
{
    HttpTestServer server;
    server.on("/song.asf", HttpTestServer::file(std::string(300000, 'x'), "video/x-ms-asf"));
    server.on("/radio", ferlio::test::icyStream({std::string(4096, '\0'), 8192, 4, 20, 0}));
    server.on("/audio-type", [](const HttpTestServer::Request &, HttpTestServer::Connection &c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
        c.wait(std::chrono::seconds(30));
    });
    for (const std::string path : {"/audio-type", "/song.asf", "/radio"}) {
        BrowserControl browser;
        Recorder recorder(browser);
        const std::string url = server.url(path) + "?a=1&b=\"2\"";
        QElapsedTimer timer;
        timer.start();
        browser.navigate(url);
        ASSERT_TRUE(waitFor([&] { return recorder.completed(); })) << path;
        EXPECT_LT(timer.elapsed(), 5000) << path;
        ASSERT_EQ(browser.document()->objects.size(), 1u) << path;
        const ObjectElement &object = browser.document()->objects[0];
        EXPECT_EQ(playerObjectKind(object.classId), PlayerObjectKind::WindowsMedia) << path;
        EXPECT_EQ(object.param("URL"), url) << path; // escaped in the page, whole in the element
    }
}

TEST(BrowserControl, AboutBlankIsAnEmptyDocumentCompletedLater)
{
    BrowserControl browser;
    Recorder recorder(browser);
    QSignalSpy before(&browser, &BrowserControl::beforeNavigate);
    browser.navigate("about:blank");
    EXPECT_EQ(before.count(), 1);
    EXPECT_FALSE(recorder.completed());
    ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
    EXPECT_EQ(browser.readyState(), 4);
    EXPECT_EQ(browser.locationUrl(), "about:blank");
    EXPECT_TRUE(browser.document()->objects.empty());
}

TEST(BrowserControl, LoadedSourceReplacesAPendingNavigation)
{
    HttpTestServer server;
    server.on("/slow", HttpTestServer::slow("<title>Slow</title>", 2, std::chrono::milliseconds(100)));
    BrowserControl browser;
    Recorder recorder(browser);
    browser.navigate(server.url("/slow"));
    browser.loadHtml("<title>Mine</title><object classid='clsid:y'></object>");
    EXPECT_EQ(browser.readyState(), 3);
    ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
    settle(1500);
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"title Mine", "complete about:blank"}));
    EXPECT_EQ(browser.document()->objects.size(), 1u);
}

TEST(BrowserControl, ObjectsComeFromTheFactoryAndGoWithTheDocument)
{
    BrowserControl browser;
    std::vector<std::string> made;
    browser.setObjectFactory([&](const ObjectElement &element, const std::string &pageUrl, QWidget *parent) {
        made.push_back(element.classId + " " + pageUrl);
        return element.classId == "clsid:known" ? new QObject(parent) : nullptr;
    });
    Recorder recorder(browser);
    browser.loadHtml("<object classid='clsid:unknown'></object><object classid='clsid:known'></object>");
    ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
    EXPECT_EQ(made, (std::vector<std::string> {"clsid:unknown about:blank", "clsid:known about:blank"}));
    EXPECT_EQ(browser.document()->objects[0].object, nullptr);
    QPointer<QObject> object = browser.document()->objects[1].object;
    ASSERT_FALSE(object.isNull());
    browser.navigate("about:blank");
    EXPECT_EQ(browser.document()->objects[1].object, nullptr); // dropped at once
    ASSERT_TRUE(waitFor([&] { return object.isNull(); }));
}

TEST(BrowserControl, PicturesAreFetchedOnlyWhenImagesAreWanted)
{
    HttpTestServer server;
    server.on("/dir/page.html",
              HttpTestServer::file("<img src='pic.png'><img src='/none.png'>", "text/html"));
    server.on("/dir/pic.png", HttpTestServer::file(png(), "image/png"));
    for (const bool images : {true, false}) {
        BrowserControl browser;
        browser.setLoadImages(images);
        Recorder recorder(browser);
        const int before = server.requestCount("/dir/pic.png");
        browser.navigate(server.url("/dir/page.html"));
        ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
        EXPECT_EQ(server.requestCount("/dir/pic.png") - before, images ? 1 : 0);
        const QVariant picture = browser.view()->loadResource(QTextDocument::ImageResource, QUrl("pic.png"));
        EXPECT_EQ(picture.isValid(), images);
        if (images) {
            EXPECT_EQ(picture.value<QImage>().size(), QSize(3, 2));
        }
    }
}

TEST(BrowserControl, RedirectCompletesWithTheFinalLocation)
{
    HttpTestServer server;
    server.on("/old", HttpTestServer::redirect("/new"));
    server.on("/new", HttpTestServer::file("<title>New</title>", "text/html"));
    BrowserControl browser;
    Recorder recorder(browser);
    browser.navigate(server.url("/old"));
    ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
    EXPECT_EQ(recorder.events.back(), "complete " + server.url("/new"));
}

TEST(BrowserControl, LocalFolderAndFile)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("page.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<title>Local</title>");
    file.close();
    BrowserControl browser;
    Recorder recorder(browser);
    browser.navigate(QUrl::fromLocalFile(dir.path()).toString().toStdString());
    ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
    EXPECT_TRUE(browser.view()->toPlainText().contains("page.html"));
    recorder.events.clear();
    browser.navigate(QUrl::fromLocalFile(file.fileName()).toString().toStdString());
    ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
    EXPECT_EQ(browser.document()->title, "Local");
    recorder.events.clear();
    browser.navigate(file.fileName().toStdString()); // a bare path, kept as the location
    ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
    EXPECT_EQ(browser.document()->title, "Local");
    EXPECT_EQ(browser.locationUrl(), file.fileName().toStdString());
}

TEST(BrowserControl, DestroyingDuringAStalledFetchReturnsPromptly)
{
    HttpTestServer server;
    server.on("/stall", HttpTestServer::stalled("<html>" + std::string(5000, 'x'), 10));
    QElapsedTimer timer;
    {
        BrowserControl browser;
        browser.navigate(server.url("/stall"));
        ASSERT_TRUE(waitFor([&] { return server.requests("/stall").size() == 1; }));
    }
    // The server never ends the response while it runs: a destructor that waited for the fetch
    // would never return.
    EXPECT_EQ(server.requests("/stall").size(), 1u);
}

TEST(BrowserControl, ListedCtrlLettersNeverReachThePage)
{
    BrowserControl browser;
    browser.loadHtml("<p>Some text to select</p>");
    ASSERT_TRUE(waitFor([&] { return browser.readyState() == 4; }));
    std::string swallowed;
    QObject::connect(&browser, &BrowserControl::ctrlKeySwallowed,
                     [&](QChar letter) { swallowed += letter.toLatin1(); });
    QWidget *target = browser.view();
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(target, Qt::Key_N, Qt::ShiftModifier);
    QTest::keyClick(target, Qt::Key_N, Qt::AltModifier);
    QTest::keyClick(target, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(swallowed, "NN");
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier); // reaches the view: selects all
    EXPECT_TRUE(browser.view()->textCursor().hasSelection());
    browser.setSwallowedCtrlKeys("a");
    browser.view()->moveCursor(QTextCursor::Start);
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(browser.view()->textCursor().hasSelection());
    EXPECT_EQ(swallowed, "NNA");
}

TEST(BrowserControl, BorderAndScrollBarOptions)
{
    BrowserControl browser;
    browser.setShowBorder(false);
    browser.setShowScrollBars(false);
    EXPECT_EQ(browser.view()->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(browser.view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(browser.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    browser.setShowScrollBars(true);
    EXPECT_EQ(browser.view()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(PlayerObjects, KindFromClassId)
{
    struct Case {
        const char *classId;
        PlayerObjectKind kind;
    } cases[] = {
        {"clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6", PlayerObjectKind::WindowsMedia},
        {"CLSID:22d6f312-b0f6-11d0-94ab-0080c74c7e95", PlayerObjectKind::WindowsMedia},
        {"clsid:CFCDAA03-8BE4-11cf-B84B-0020AFBBCCFA", PlayerObjectKind::RealPlayer},
        {"6bf52a52-394a-11d3-b153-00c04f79faa6", PlayerObjectKind::None}, // no prefix: six characters lost
        {"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000", PlayerObjectKind::None},
        {"", PlayerObjectKind::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(playerObjectKind(c.classId), c.kind) << c.classId;
}

TEST(PlayerObjects, PageObjectsBecomePlayersConfiguredFromTheirElements)
{
    setExtraMediaOptions({{"ao", "null"}, {"ao-null-untimed", "yes"}});
    {
        BrowserControl browser;
        browser.setObjectFactory(mediaPlayerObjectFactory());
        Recorder recorder(browser);
        browser.loadHtml(
            "<object classid='clsid:CFCDAA03-8BE4-11cf-B84B-0020AFBBCCFA'>"
            "<param name=SRC value='http://127.0.0.1:9/r.rm'></object>"
            "<object classid='clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6'>"
            "<param name=autoStart value=false><param name=FileName value='http://127.0.0.1:9/w'>"
            "</object><object classid='clsid:0'></object>");
        ASSERT_TRUE(waitFor([&] { return recorder.completed(); }));
        const auto &objects = browser.document()->objects;
        auto *real = qobject_cast<RealControl *>(objects[0].object);
        auto *wmp = qobject_cast<WmpControl *>(objects[1].object);
        ASSERT_NE(real, nullptr);
        ASSERT_NE(wmp, nullptr);
        EXPECT_EQ(objects[2].object, nullptr);
        EXPECT_EQ(real->GetSource(), "http://127.0.0.1:9/r.rm");
        EXPECT_EQ(real->GetPlayState(), 0); // waits for DoPlay
        EXPECT_EQ(wmp->URL(), "http://127.0.0.1:9/w");
        EXPECT_FALSE(wmp->settings().autoStart());
        EXPECT_FALSE(wmp->isVisible());
    }
    setExtraMediaOptions({});
}

} // namespace
} // namespace platform
