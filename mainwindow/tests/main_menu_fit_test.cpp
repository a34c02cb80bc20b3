// The main menu of the real Ferlio, opened as a user opens it (a click on the face's menu button), on
// an X server of the test's own at 1280x800 with the shipped fonts: with a desktop panel taking
// 100 px of the screen it stays one column, as wide as on the bare screen, within the work area, in
// every language.

#include "foundation/shared_routines.h"

#include "mainwindow/tests/private_display.h"
#include "mainwindow/tests/program_environment.h"
#include "mainwindow/tests/test_files.h"
#include "recording/tests/recording_test_files.h"
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace ferlio {
namespace {

using namespace ferlio::testing;

// A panel along the bottom as tall as a desktop's top bar and dock together, with room to spare.
constexpr int kPanelHeight = 100;
const QRect kScreen(0, 0, 1280, 800);
const QRect kWorkArea(0, 0, 1280, 800 - kPanelHeight);
// The face's menu and Hide buttons of the default skin, from the face's corner.
const QPoint kMenuButton(19, 17);
const QPoint kHideButton(279, 16);

std::string describe(const QRect &place)
{
    return std::to_string(place.width()) + "x" + std::to_string(place.height()) + " at " +
           std::to_string(place.x()) + "," + std::to_string(place.y());
}

class MainMenuFitTest : public ::testing::TestWithParam<const char *> {
protected:
    void TearDown() override
    {
        if (ferlio.state() != QProcess::NotRunning) {
            ferlio.kill();
            ferlio.waitForFinished(30000);
        }
    }

    CommandResult x(const std::string &command) const
    {
        return runCommand("DISPLAY=" + display.name() + " " + command);
    }

    std::set<std::string> visibleWindows() const
    {
        std::istringstream lines(
            x("xdotool search --all --onlyvisible --pid " + std::to_string(ferlio.processId())).output);
        std::set<std::string> windows;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                windows.insert(line);
        return windows;
    }

    QRect geometry(const std::string &window) const
    {
        std::istringstream lines(x("xdotool getwindowgeometry --shell " + window).output);
        int left = 0, top = 0, width = 0, height = 0;
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            const int value = std::atoi(line.c_str() + equals + 1);
            if (key == "X")
                left = value;
            else if (key == "Y")
                top = value;
            else if (key == "WIDTH")
                width = value;
            else if (key == "HEIGHT")
                height = value;
        }
        return QRect(left, top, width, height);
    }

    // The face's place on the screen once it shows, null when it never does.
    QRect waitForFace(const QSize &faceSize) const
    {
        QRect face;
        if (faceSize.isEmpty())
            return face;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (const std::string &window : visibleWindows())
                    if (const QRect place = geometry(window); place.size() == faceSize)
                        face = place;
                return !face.isNull();
            },
            60000);
        return shown ? face : QRect();
    }

    struct Menu {
        std::string window;
        QRect place;
    };

    // Clicks the face's menu button and gives the menu that shows, left open (no window when none
    // shows). A hint the pointer raises is smaller than the menu.
    Menu openMainMenu(const QRect &face) const
    {
        const std::set<std::string> before = visibleWindows();
        const QPoint at = face.topLeft() + kMenuButton;
        Menu menu;
        if (x("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1")
                .exitCode != 0)
            return menu;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (const std::string &window : visibleWindows())
                    if (const QRect place = geometry(window);
                        !before.count(window) && place.height() > menu.place.height())
                        menu = {window, place};
                return !menu.window.empty();
            },
            30000);
        return shown ? menu : Menu();
    }

    // Escape closes the menu; the pointer then leaves the face so that no hint stands in the way.
    bool closeMenu(const Menu &menu) const
    {
        x("xdotool key Escape");
        const bool closed = QTest::qWaitFor([&] { return !visibleWindows().count(menu.window); }, 30000);
        x("xdotool mousemove " + std::to_string(kScreen.right()) + " 0");
        return closed;
    }

    // The face's place once it shows, null when it never does.
    QRect startFerlio()
    {
        QProcessEnvironment env = programEnvironment(root);
        env.insert("DISPLAY", QString::fromStdString(display.name()));
        env.remove("XAUTHORITY");
        ferlio.setProcessEnvironment(env);
        ferlio.setProcessChannelMode(QProcess::ForwardedChannels);
        ferlio.start(QString::fromStdString(app + "Ferlio"), {});
        if (!ferlio.waitForStarted(10000))
            return {};
        return waitForFace(QImage(QString::fromStdString(app + "Skins/default/main.bmp")).size());
    }

    void saveScreen(const std::string &name) const
    {
        const char *folder = std::getenv("FERLIO_SCREENSHOT_DIR");
        if (!folder)
            return;
        runCommand("ffmpeg -loglevel error -f x11grab -video_size 1280x800 -i " + display.name() +
                   " -frames:v 1 -y " + quoted(std::string(folder) + "/" + name + ".png"));
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    std::string app = root + "app/";
    PrivateDisplay display;
    QProcess ferlio;
};

TEST_P(MainMenuFitTest, OneColumnAboveA100PixelPanelAtAScreenOf1280By800)
{
    const std::string language = GetParam();
    ASSERT_FALSE(display.name().empty());
    ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", app));
    putFile(app + "User.ini", "[Language]\r\nCurLng=" + language +
                                  "\r\n[Options]\r\nAutoUpdate=0\r\n[frmMain]\r\nLeft=100\r\nTop=150\r\n");

    // On the bare screen the menu is one column.
    QRect face = startFerlio();
    ASSERT_FALSE(face.isNull()) << fileText(app + "Ferlio.log");
    const Menu bare = openMainMenu(face);
    ASSERT_FALSE(bare.window.empty());
    EXPECT_TRUE(kScreen.contains(bare.place)) << describe(bare.place);
    ASSERT_TRUE(closeMenu(bare));

    // A panel appears while the program runs. It reserves its strip as a window manager says it:
    // the root window's work area. The program hears of it before the click, which the X server
    // delivers after the change.
    ASSERT_EQ(x("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0," +
                std::to_string(kWorkArea.width()) + "," + std::to_string(kWorkArea.height()))
                  .exitCode,
              0);
    const Menu afterPanel = openMainMenu(face);
    ASSERT_FALSE(afterPanel.window.empty());
    EXPECT_EQ(afterPanel.place.width(), bare.place.width()) << describe(afterPanel.place);
    EXPECT_EQ(afterPanel.place.height(), bare.place.height())
        << "rows cut off: " << describe(afterPanel.place);
    EXPECT_TRUE(kWorkArea.contains(afterPanel.place)) << describe(afterPanel.place);
    ASSERT_TRUE(closeMenu(afterPanel));

    // The panel was there before the program started, as on a desktop.
    ferlio.terminate();
    ASSERT_TRUE(ferlio.waitForFinished(60000));
    face = startFerlio();
    ASSERT_FALSE(face.isNull()) << fileText(app + "Ferlio.log");
    const Menu underPanel = openMainMenu(face);
    ASSERT_FALSE(underPanel.window.empty());
    saveScreen("menufit-" + language);
    EXPECT_EQ(underPanel.place.width(), bare.place.width())
        << "a second column: " << describe(underPanel.place);
    EXPECT_EQ(underPanel.place.height(), bare.place.height()) << describe(underPanel.place);
    EXPECT_TRUE(kWorkArea.contains(underPanel.place)) << describe(underPanel.place);
    ASSERT_TRUE(closeMenu(underPanel));

    // Hidden by the face's Hide button, the menu lists Show in the place of Hide. Without a window
    // manager to take the minimised face away, its menu button stays within reach.
    ASSERT_EQ(x("xdotool mousemove " + std::to_string(face.x() + kHideButton.x()) + " " +
                std::to_string(face.y() + kHideButton.y()) + " click 1")
                  .exitCode,
              0);
    const Menu hidden = openMainMenu(face);
    ASSERT_FALSE(hidden.window.empty());
    saveScreen("menufit-hidden-" + language);
    EXPECT_EQ(hidden.place.width(), bare.place.width()) << "a second column: " << describe(hidden.place);
    EXPECT_EQ(hidden.place.height(), bare.place.height()) << describe(hidden.place);
    EXPECT_TRUE(kWorkArea.contains(hidden.place)) << describe(hidden.place);
    EXPECT_TRUE(closeMenu(hidden));
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, MainMenuFitTest, ::testing::Values("eng", "chs", "cht"));

} // namespace
} // namespace ferlio
