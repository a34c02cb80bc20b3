// The main window on a real X server: the shaped face, global hotkeys typed as real key events
// (one of them held by another program), and a picture of the main and playlist windows.

#include "mainwindow/main_window.h"

#include "channels/playlist_window.h"
#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/shared_routines.h"
#include "foundation/skin.h"
#include "mainwindow/tests/app_folder_test.h"
#include "mainwindow/tests/main_window_access.h"
#include "mainwindow/tests/test_files.h"
#include "video/ferlio_video.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace ferlio {
namespace {

using testing::fileText;
using testing::putFile;

bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Another X client holding Ctrl+Alt+S, as another program would.
class OtherProgramGrab {
public:
    OtherProgramGrab() : connection_(xcb_connect(nullptr, nullptr))
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 's');
        xcb_generic_error_t *error = xcb_request_check(
            connection_,
            xcb_grab_key_checked(connection_, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                 codes ? codes[0] : 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        held_ = error == nullptr;
        std::free(error);
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherProgramGrab() { xcb_disconnect(connection_); }
    bool held() const { return held_; }

private:
    xcb_connection_t *connection_;
    bool held_ = false;
};

class MainWindowXvfbTest : public testing::AppFolderTest {
protected:
    void TearDown() override
    {
        if (main_)
            main_->close();
        main_.reset();
        ResetLangStringsForTesting();
    }
    TfrmMain &start()
    {
        MainWindowOptions options;
        options.startUpdates = false;
        main_ = std::make_unique<TfrmMain>(options);
        main_->ShowAtStart();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
        return *main_;
    }

    std::unique_ptr<TfrmMain> main_;
};

TEST_F(MainWindowXvfbTest, ShapedFaceWithThePlaylistDockedBelow)
{
    TfrmMain &w = start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.PlayList()));
    // The face's rounded corners are cut away.
    EXPECT_FALSE(w.mask().isEmpty());
    EXPECT_FALSE(w.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(w.mask().contains(QPoint(w.width() / 2, w.height() / 2)));
    // One picture of both windows as they stand, for a look by eye.
    const QRect both = w.frameGeometry().united(w.PlayList().frameGeometry());
    QImage shot(both.size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    QPainter painter(&shot);
    painter.drawPixmap(w.frameGeometry().topLeft() - both.topLeft(), w.grab());
    painter.drawPixmap(w.PlayList().geometry().topLeft() - both.topLeft(), w.PlayList().grab());
    painter.end();
    EXPECT_TRUE(shot.save(QString(FERLIO_BINARY_DIR "/main_window_100.png")));
}

TEST_F(MainWindowXvfbTest, GlobalHotkeysActAndAGrabbedOneIsLogged)
{
    OtherProgramGrab other;
    ASSERT_TRUE(other.held());
    TfrmMain &w = start();
    EXPECT_EQ(TfrmMainTestAccess::hotkeyIds(w)[1], 0); // Stop: held by the other program
    ASSERT_NE(TfrmMainTestAccess::hotkeyIds(w)[4], 0); // Mute
    EXPECT_NE(fileText(LogFileName()).find("RegisterHotkeys: Stop (3,83) is not available"),
              std::string::npos);
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+m"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Playback().GetMute(); }, 10000));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+m"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Playback().GetMute(); }, 10000));
    // Switched off, the combinations are free again.
    w.SetEnabledHotkeys(false);
    EXPECT_EQ(TfrmMainTestAccess::hotkeyIds(w)[4], 0);
}

// The pointer moved by the X server itself (an event sent to the widget would bypass what the window
// system delivers): resting on the face, it shows the hint of what lies under it, and with hints
// switched off the application's hint timer finds nothing to show.
TEST_F(MainWindowXvfbTest, ThePointerRestingOnTheFaceShowsTheHintOfWhatLiesUnderIt)
{
    TfrmMain &w = start();
    const SkinDescription &skin = SharedSkin()->current().description;
    auto button = [&](int index) {
        return SkinDescription::rectOf(skin.MainFormButtons, kMainFormButtons[index]).toQRect().center();
    };
    auto rest = [&](QPoint at) {
        const QPoint global = w.mapToGlobal(at);
        return xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
    };
    const struct {
        const char *place;
        QPoint at;
        int hint; // LangStrings number
    } cases[] = {
        {"stop button", button(20), 16},
        {"next button", button(23), 19},
        {"volume bar", skin.VolumeBar.BoundsRect.toQRect().center(), 43},
        {"mute button", button(18), 14},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.place);
        ASSERT_TRUE(rest(c.at));
        const QString hint = QString::fromStdString(LangStrings(c.hint));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == hint; }, 10000))
            << QToolTip::text().toStdString();
        if (const char *folder = std::getenv("FERLIO_SCREENSHOTS")) {
            // Once the hint's own paint has reached the screen.
            QImage shot;
            for (QWidget *tip : QApplication::topLevelWidgets())
                if (tip->inherits("QTipLabel"))
                    QTest::qWaitFor(
                        [&] {
                            shot = w.screen()->grabWindow(0).toImage();
                            return shot.pixelColor(tip->geometry().topLeft() + QPoint(2, 2)) ==
                                   tip->palette().color(QPalette::ToolTipBase);
                        },
                        10000);
            shot.save(QString("%1/face-hint-%2.png").arg(folder).arg(c.hint));
        }
    }

    // Away from the face the hint goes; back on it with hints off, none comes.
    ASSERT_TRUE(rest(QPoint(w.width() + 40, 10)));
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 30000));
    w.Settings().ShowHint = false;
    struct HintRequests : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::ToolTip;
            return false;
        }
    } requests;
    w.installEventFilter(&requests);
    ASSERT_TRUE(rest(button(20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    w.removeEventFilter(&requests);
}

} // namespace
} // namespace ferlio
