#include "channels/find_dialog.h"
#include "channels/group_dialog.h"
#include "channels/playlist_frame.h"
#include "channels/playlist_frame_painter.h"
#include "channels/playlist_frame_thumb.h"
#include "channels/playlist_window.h"
#include "channels/rename_dialog.h"
#include "channels/set_channel_dialog.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"
#include "foundation/skin.h"

#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

std::unique_ptr<SkinData> defaultSkin()
{
    return ReadSkin(std::string(FERLIO_BINARY_DIR) + "/app/Skins/default/", SkinData {}, SkinReadContext {});
}

class PlaylistFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareSampleApp(root));
        skin = defaultSkin();
        ASSERT_TRUE(skin);
        face = skin->playListFace.size();
    }

    void open(const SkinData &with)
    {
        window = std::make_unique<TfrmPlayList>(host);
        window->LoadTree(-1, -1);
        window->ApplySkin(with);
        window->resize(face);
        window->move(500, 500);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // A mouse event on the window with its own global position, so that moving the window
    // meanwhile does not change where the pointer is.
    void mouse(QEvent::Type type, QPoint local, QPoint global, QWidget *target = nullptr)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target ? target : window.get(), &event);
    }
    void drag(QPoint local, QPoint offset, QWidget *target = nullptr)
    {
        const QPoint global(1000, 1000);
        mouse(QEvent::MouseButtonPress, local, global, target);
        mouse(QEvent::MouseMove, local + offset, global + offset, target);
        mouse(QEvent::MouseButtonRelease, local + offset, global + offset, target);
    }
    QPoint buttonCentre(const char *name) { return window->Frame().ButtonRect(name).center(); }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    FakePlaylistHost host;
    std::unique_ptr<SkinData> skin;
    QSize face;
    std::unique_ptr<TfrmPlayList> window;
};

TEST_F(PlaylistFrameTest, ResizableFrameRepeatsItsTilesAndKeepsTheButtonsOnTheirEdges)
{
    const QImage &f = skin->playListFace;
    const QImage canvas = PaintPlayListFrame(*skin, face * 2);
    const int dx = face.width(), dy = face.height();
    struct Probe {
        const char *what;
        QPoint at, from;
    };
    const Probe probes[] = {
        {"top_left as it is", {3, 3}, {3, 3}},
        {"top_right moved right", {dx + 235, 5}, {235, 5}},
        {"close button moved right", {dx + 229, 10}, {229, 10}},
        {"bottom_right moved", {dx + 235, dy + 195}, {235, 195}},
        {"bAddRadio moved down", {17, dy + 190}, {17, 190}},
        {"bottom tile repeated", {140 + 80 + 5, dy + 185}, {145, 185}},
        {"right tile repeated", {dx + 230, 40 + 120 + 7}, {230, 47}},
        {"scroll down button moved", {dx + 233, dy + 172}, {233, 172}},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(canvas.pixel(p.at), f.pixel(p.from));
    }
}

TEST_F(PlaylistFrameTest, FixedSizeSkinShowsItsFaceAndCannotBeResized)
{
    SkinData fixed = *skin;
    fixed.description.PlayListFormCanZoom = false;
    EXPECT_EQ(PaintPlayListFrame(fixed, face), fixed.playListFace.convertToFormat(QImage::Format_RGB32));
    open(fixed);
    EXPECT_EQ(window->minimumSize(), face);
    EXPECT_EQ(window->maximumSize(), face);
    EXPECT_TRUE(window->Frame().lblResize->isHidden());
    const QRect before = window->geometry();
    drag({2, 100}, {-50, 0});
    EXPECT_EQ(window->geometry(), before.translated(-50, 0)); // a move, not a resize
}

TEST_F(PlaylistFrameTest, ListAreaSitsInsideTheFrameAndGrowsWithTheWindow)
{
    open(*skin);
    EXPECT_EQ(window->pnlStretch->geometry(), QRect(QPoint(6, 20), QPoint(225, 179)));
    window->resize(face + QSize(100, 50));
    EXPECT_EQ(window->pnlStretch->geometry(), QRect(QPoint(6, 20), QPoint(325, 229)));
    EXPECT_EQ(window->Frame().ButtonRect("bPlayListFormClose").topLeft(), QPoint(322, 3));
    EXPECT_EQ(window->Frame().ButtonRect("bAddRadio").topLeft(), QPoint(8, 233));
    EXPECT_EQ(window->Frame().lblResize->geometry().bottomRight(), QPoint(339, 249));
}

TEST_F(PlaylistFrameTest, ButtonsRunTheirTreeCommandsWhenReleasedOverThemselves)
{
    open(*skin);
    const QPoint global(1000, 1000);
    mouse(QEvent::MouseButtonPress, buttonCentre("bFind"), global);
    EXPECT_STREQ(window->Frame().PressedButton(), "bFind");
    const QRect find = window->Frame().ButtonRect("bFind");
    const QImage down = AddFacePiece(*skin, "bFind_Down");
    ASSERT_EQ(down.size(), find.size());
    const QImage shot = window->grab().toImage();
    for (QPoint at : {QPoint(find.width() / 2, 1), QPoint(2, find.height() / 2)})
        EXPECT_EQ(shot.pixel(find.topLeft() + at), down.pixel(at));
    // Moving off and releasing elsewhere runs nothing.
    mouse(QEvent::MouseMove, {120, 100}, global);
    mouse(QEvent::MouseButtonRelease, {120, 100}, global);
    EXPECT_EQ(window->Frame().PressedButton(), nullptr);
    EXPECT_TRUE(host.calls.empty());

    PlaylistDialogs &dialogs = window->Dialogs();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, buttonCentre("bFind"));
    ASSERT_NE(dialogs.Find(), nullptr);
    EXPECT_TRUE(dialogs.Find()->isVisible());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, buttonCentre("bAddGroup"));
    ASSERT_NE(dialogs.Group(), nullptr);
    EXPECT_EQ(dialogs.Group()->Mode, "A");
    ChannelTreeModel &model = window->rtvRadio->Model();
    window->rtvRadio->Select(model.nodeOf(model.index(model.TopCount() - 1, 0)));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, buttonCentre("bModify"));
    EXPECT_EQ(dialogs.Group()->Mode, "M");
    EXPECT_EQ(dialogs.Group()->edtInput->text(), "Mine");
    ChannelNode *news = window->Tree().FindGroupByKey(5);
    window->Tree().EnsureGroupLoaded(news);
    window->rtvRadio->Select(news->children.at(0).get());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, buttonCentre("bSetChannel"));
    ASSERT_NE(dialogs.SetChannel(), nullptr);
    EXPECT_EQ(dialogs.SetChannel()->NewEdit->text(), "1-Alpha");
    EXPECT_TRUE(host.calls.empty());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, buttonCentre("bPlayListFormClose"));
    EXPECT_EQ(host.calls.back(), "closed");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PlaylistFrameTest, KeysTheListsLeaveAloneGoToTheMainWindow)
{
    open(*skin);
    QTest::keyClick(window->rtvRadio, Qt::Key_P, Qt::ControlModifier);
    // The held Ctrl arrives first, as a key of its own.
    ASSERT_FALSE(host.keys.empty());
    EXPECT_EQ(host.keys.back().first, Qt::Key_P);
    EXPECT_EQ(host.keys.back().second, Qt::ControlModifier);
    // Keys the tree uses stay there.
    host.keys.clear();
    QTest::keyClick(window->rtvRadio, Qt::Key_Down);
    EXPECT_TRUE(host.keys.empty());
}

TEST_F(PlaylistFrameTest, DraggingTheFrameSnapsToTheMainWindow)
{
    host.mainBounds = QRect(100, 100, 320, 120);
    open(*skin);
    // From (500, 500) by (-390, -270) proposes (110, 230): 10 below the main window, 10 right of it.
    drag({120, 12}, {-390, -270});
    EXPECT_EQ(window->pos(), QPoint(100, 220));
    EXPECT_TRUE(host.mainMoves.empty());
}

TEST_F(PlaylistFrameTest, LockedWindowsMoveTogetherWhenTheyTouch)
{
    SkinData locked = *skin;
    locked.description.LockPlayListForm = true;
    host.mainBounds = QRect(100, 100, 320, 120);
    open(locked);
    window->move(100, 220);
    drag({120, 12}, {30, 40});
    EXPECT_EQ(window->pos(), QPoint(130, 260));
    EXPECT_EQ(host.mainBounds.topLeft(), QPoint(130, 140));
    // Apart, the playlist moves alone and does not snap either.
    window->move(600, 600);
    host.mainMoves.clear();
    drag({120, 12}, {-470, -370});
    EXPECT_EQ(window->pos(), QPoint(130, 230));
    EXPECT_TRUE(host.mainMoves.empty());
}

TEST_F(PlaylistFrameTest, EdgesResizeNoSmallerThanTheSkinMinimum)
{
    open(*skin);
    const QRect start = window->geometry();
    drag({2, 100}, {-50, 0});
    EXPECT_EQ(window->geometry(), start.adjusted(-50, 0, 0, 0));
    drag({100, 2}, {0, 500});
    EXPECT_EQ(window->height(), 200);
    EXPECT_EQ(window->geometry().bottom(), start.bottom());
    // The grip: the height changes by 10 only and stays; the width follows.
    drag({5, 5}, {30, 10}, window->Frame().lblResize);
    EXPECT_EQ(window->size(), QSize(320, 200));
}

class PlaylistFrameScrollTest : public PlaylistFrameTest {
protected:
    void SetUp() override
    {
        PlaylistFrameTest::SetUp();
        std::string top;
        for (int i = 0; i < 80; ++i)
            top += "7/-1/" + std::to_string(-101 - i) + "/Group " + std::to_string(i) + "=g.dat\r\n";
        ASSERT_TRUE(platform::writeFileAtomically(GetDataPath() + "treeuser.dat", top));
        open(*skin);
        bar = window->rtvRadio->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 20);
    }
    QScrollBar *bar = nullptr;
};

TEST_F(PlaylistFrameScrollTest, ScrollButtonMovesOneLineThenRepeatsAfterHalfASecond)
{
    QTimer *repeat = window->Frame().tmrScroll;
    QTest::mousePress(window.get(), Qt::LeftButton, {}, buttonCentre("bScrollDown"));
    EXPECT_EQ(bar->value(), 1);
    EXPECT_TRUE(repeat->isActive());
    EXPECT_EQ(repeat->interval(), 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 2; }, 5000));
    EXPECT_EQ(repeat->interval(), 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 4; }, 5000));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, buttonCentre("bScrollDown"));
    EXPECT_FALSE(repeat->isActive());
    const int held = bar->value();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, buttonCentre("bScrollUp"));
    EXPECT_EQ(bar->value(), held - 1);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(PlaylistFrameScrollTest, ThumbShowsAndDrivesTheListPosition)
{
    TScrollThumb *thumb = window->Frame().pbSlide;
    const QRect track = window->Frame().Track();
    ASSERT_TRUE(thumb->isVisible());
    EXPECT_EQ(thumb->y(), track.top());
    EXPECT_EQ(thumb->x(), track.x() + (track.width() - thumb->width()) / 2);
    bar->setValue(bar->maximum());
    EXPECT_EQ(thumb->geometry().bottom(), track.bottom());
    // Dragging to the middle of the travel scrolls to the middle of the list.
    const int travel = track.height() - thumb->height();
    drag({2, 2}, {0, -(travel / 2)}, thumb);
    EXPECT_EQ(thumb->y(), track.top() + travel - travel / 2);
    EXPECT_NEAR(bar->value(), bar->maximum() / 2, 1);
    // A press in the track places the thumb with the press point two thirds down it.
    const QPoint press(track.center().x(), track.top() + 2 * thumb->height() / 3 + 1);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, press);
    EXPECT_EQ(thumb->y(), track.top() + 1);
    EXPECT_EQ(bar->value(), bar->maximum() / travel);
}

TEST_F(PlaylistFrameTest, ShortListKeepsTheThumbAtTheTopOfItsTrack)
{
    open(*skin);
    QScrollBar *bar = window->rtvRadio->verticalScrollBar();
    ASSERT_EQ(bar->maximum(), 0);
    TScrollThumb *thumb = window->Frame().pbSlide;
    EXPECT_EQ(thumb->y(), window->Frame().Track().top());
    drag({2, 2}, {0, 60}, thumb);
    EXPECT_EQ(thumb->y(), window->Frame().Track().top());
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
