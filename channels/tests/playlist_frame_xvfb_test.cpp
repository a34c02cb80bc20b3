#include "channels/playlist_frame.h"
#include "channels/playlist_window.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"
#include "foundation/skin.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

class PlaylistFrameXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server (xvfb-run)";
        ASSERT_TRUE(PrepareSampleApp(root));
        skin =
            ReadSkin(std::string(FERLIO_BINARY_DIR) + "/app/Skins/default/", SkinData {}, SkinReadContext {});
        ASSERT_TRUE(skin);
        window = std::make_unique<TfrmPlayList>(host);
        window->LoadTree(-1, -1);
        window->ApplySkin(*skin);
        window->resize(skin->playListFace.size());
        window->move(40, 40);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    FakePlaylistHost host;
    std::unique_ptr<SkinData> skin;
    std::unique_ptr<TfrmPlayList> window;
};

TEST_F(PlaylistFrameXvfbTest, WindowIsShapedByTheMaskColourAndReshapedWhenResized)
{
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    QRegion shape = window->mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(239, 199)));
    EXPECT_TRUE(shape.contains(QPoint(120, 100)));
    EXPECT_TRUE(shape.contains(QPoint(0, 100)));
    window->resize(480, 400);
    shape = window->mask();
    EXPECT_FALSE(shape.contains(QPoint(479, 399)));
    EXPECT_FALSE(shape.contains(QPoint(479, 0)));
    EXPECT_TRUE(shape.contains(QPoint(479, 200)));
    EXPECT_TRUE(shape.contains(QPoint(300, 399)));
}

// Saves what the window looks like, for a person to check, when FERLIO_SCREENSHOT_DIR is set.
TEST_F(PlaylistFrameXvfbTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("FERLIO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "FERLIO_SCREENSHOT_DIR not set";
    window->resize(300, 320);
    ChannelTreeModel &model = window->rtvRadio->Model();
    window->rtvRadio->expand(model.index(0, 0));
    window->rtvRadio->Select(model.nodeOf(model.index(0, 0, model.index(0, 0))));
    const QString scale = QString::number(qRound(window->devicePixelRatioF() * 100));
    EXPECT_TRUE(window->grab().save(folder + "/playlist-" + scale + ".png"));
    window->SetTreeVisible(false);
    std::vector<std::string> names;
    for (const char *name : {"01 Morning Song.mp3", "02 A Much Longer Title Than The Window Is Wide.mp3"}) {
        names.push_back(root + "/" + name);
        ASSERT_TRUE(platform::writeFileAtomically(names.back(), "x"));
    }
    window->lstMusic->Model().ReplaceWith(names);
    window->lstMusic->Refresh();
    EXPECT_TRUE(window->grab().save(folder + "/playlist-music-" + scale + ".png"));
    // The screen around the window shows its shape, once the window's face has reached it.
    const QRect around = window->frameGeometry().adjusted(-10, -10, 10, 10);
    QPixmap screen;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        screen = window->screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height());
        return screen.toImage().pixel(around.width() / 2, around.height() - 14) != qRgb(0, 0, 0);
    }));
    EXPECT_TRUE(screen.save(folder + "/playlist-screen-" + scale + ".png"));
}

} // namespace
