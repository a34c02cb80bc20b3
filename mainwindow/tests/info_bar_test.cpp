// The info bar on its own: what a click hands to the desktop, when a picture is replaced, and the
// hidden browser moved over the bar and back.

#include "mainwindow/info_bar.h"

#include "foundation/open_url.h"
#include "tests/support/http_test_server.h"
#include "update/site_locations.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using test::HttpTestServer;

class InfoBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetUrlOpenerForTesting([this](const std::string &location) {
            opened.push_back(location);
            return true;
        });
        SiteLocations() = {};
        window.resize(300, 120);
        bar = new TInfoBar(window, {[this] { return entry; }, [this] { ++loaded; }, [this] { ++errors; },
                                    [this] { ++clicks; }});
        bar->setGeometry(10, 60, 200, 40);
        window.show();
    }
    void TearDown() override
    {
        SetUrlOpenerForTesting({});
        SiteLocations() = {};
    }
    QWidget *browser() { return window.findChild<QWidget *>("InfoBrowser"); }

    QWidget window;
    TInfoBar *bar = nullptr;
    std::string entry;
    int loaded = 0, errors = 0, clicks = 0;
    std::vector<std::string> opened;
};

TEST_F(InfoBarTest, AClickOpensTheEntryOnlyWhenItIsAWebLocation)
{
    TSiteLocations sites;
    sites.WebFM = "http://127.0.0.1:9/fm";
    ApplySiteLocations(sites);
    const struct {
        const char *entry;
        const char *opened;
    } cases[] = {
        {"Fhttp://127.0.0.1:9/ad.htm", "http://127.0.0.1:9/ad.htm"},
        {"Fhttps://127.0.0.1:9/ad", "https://127.0.0.1:9/ad"},
        {"F/usr/bin/xterm", "http://127.0.0.1:9/fm"},
        {"Ffile:///etc/passwd", "http://127.0.0.1:9/fm"},
        {"Uhttp://127.0.0.1:9/page", "http://127.0.0.1:9/fm"},
        {"", "http://127.0.0.1:9/fm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        entry = c.entry;
        opened.clear();
        QTest::mouseClick(bar, Qt::LeftButton);
        EXPECT_EQ(opened, std::vector<std::string> {c.opened});
    }
    EXPECT_EQ(clicks, std::size(cases));
}

TEST_F(InfoBarTest, WithoutAWebRadioSiteAClickOnAnotherEntryOpensNothing)
{
    entry = "F/usr/bin/xterm";
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(clicks, 1);
}

TEST_F(InfoBarTest, APictureIsReplacedOnlyOnReload)
{
    QTemporaryDir dir;
    const auto saved = [&](const char *name, QColor colour) {
        QImage picture(40, 10, QImage::Format_RGB32);
        picture.fill(colour);
        const QString file = dir.filePath(name);
        EXPECT_TRUE(picture.save(file, "JPEG"));
        return file.toStdString();
    };
    const std::string red = saved("1", Qt::red), blue = saved("2", Qt::blue);
    bar->ShowPicture(dir.filePath("missing").toStdString(), true);
    EXPECT_TRUE(bar->Picture().isNull());
    bar->ShowPicture(red, false);
    ASSERT_FALSE(bar->Picture().isNull());
    EXPECT_GT(qRed(bar->Picture().pixel(20, 5)), 200);
    bar->ShowPicture(blue, false);
    EXPECT_GT(qRed(bar->Picture().pixel(20, 5)), 200);
    bar->ShowPicture(blue, true);
    EXPECT_GT(qBlue(bar->Picture().pixel(20, 5)), 200);
    EXPECT_TRUE(bar->isVisibleTo(&window));
}

TEST_F(InfoBarTest, TheBrowserLoadsBelowTheWindowAndGoesBackThereAfterAnError)
{
    HttpTestServer server;
    server.on("/ad", HttpTestServer::file("<title>Ad</title>", "text/html"));
    server.on("/gone", HttpTestServer::status(404, "Not Found"));
    TSiteLocations sites;
    sites.WebFM = server.url("/fm");
    ApplySiteLocations(sites);
    EXPECT_FALSE(bar->RevealBrowser());

    bar->Navigate(server.url("/ad"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded == 1; }));
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(browser()->geometry(), QRect(10, window.height() + 10, 200, 40));
    EXPECT_TRUE(bar->RevealBrowser());
    EXPECT_EQ(browser()->geometry(), bar->geometry());

    bar->Navigate(server.url("/gone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors == 1; }));
    EXPECT_EQ(browser()->y(), window.height() + 10);
}

} // namespace
} // namespace ferlio
