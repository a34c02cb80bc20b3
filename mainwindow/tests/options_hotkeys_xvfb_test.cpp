// The options dialog on a real X server: an edited hotkey is grabbed at once and the old one let
// go, a duplicate combination is refused by the registration, and pictures of every page.

#include "foundation/app_paths.h"
#include "foundation/shared_routines.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_dialog.h"
#include "mainwindow/options_host.h"

#include "mainwindow/tests/app_folder_test.h"
#include "mainwindow/tests/test_files.h"
#include "tests/support/scoped_env.h"
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace ferlio {
namespace {

// Another X client, which can try to grab a combination: that fails while Ferlio holds it.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    // Grabs Ctrl+Alt+key and lets it go again; false when another client holds it.
    bool canGrabCtrlAlt(xcb_keysym_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        xcb_generic_error_t *error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 0, root_, mods, code,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool grabbed = error == nullptr;
        std::free(error);
        if (grabbed)
            xcb_request_check(connection_, xcb_ungrab_key_checked(connection_, code, root_, mods));
        return grabbed;
    }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t *symbols_;
};

class OptionsXvfbTest : public testing::AppFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppFolderTest::SetUp());
        QApplication::setApplicationName("Ferlio");
        MainWindowOptions options;
        options.useTray = false;
        options.startUpdates = false;
        main_ = std::make_unique<TfrmMain>(options);
        main_->ShowAtStart();
    }
    void TearDown() override
    {
        main_->close();
        main_.reset();
    }
    TfrmOptions &openHotkeys()
    {
        main_->ShowOptions(TfrmOptions::pgHotkeys);
        auto *options = main_->findChild<TfrmOptions *>();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(options));
        return *options;
    }
    void setRow(TfrmOptions &options, int row, const QString &text)
    {
        options.lvHotkeys->setCurrentItem(options.lvHotkeys->topLevelItem(row));
        options.edtHotkey->setText(text);
        options.btnHotkey->click();
    }

    QTemporaryDir config_;
    testing::ScopedEnv configHome_ {"XDG_CONFIG_HOME", config_.path().toStdString()};
    std::unique_ptr<TfrmMain> main_;
};

TEST_F(OptionsXvfbTest, AnEditedHotkeyIsGrabbedAtOnceAndTheOldOneLetGo)
{
    OtherClient other;
    ASSERT_FALSE(other.canGrabCtrlAlt(XK_p)); // Play, held by Ferlio
    ASSERT_TRUE(other.canGrabCtrlAlt(XK_F9));
    TfrmOptions &options = openHotkeys();
    setRow(options, 0, "Ctrl + Alt + F9");
    options.btnApply->click();
    EXPECT_FALSE(other.canGrabCtrlAlt(XK_F9));
    EXPECT_TRUE(other.canGrabCtrlAlt(XK_p));
    EXPECT_EQ(main_->Settings().Hotkeys[0], (THotkeySetting {3, 0x78}));

    // Stop set to Play's new combination: stored as set, its registration refused, so Ctrl+Alt+S
    // is let go and Ctrl+Alt+F9 stays with Play.
    setRow(options, 1, "Ctrl + Alt + F9");
    options.btnOk->click();
    EXPECT_EQ(main_->Settings().Hotkeys[1], (THotkeySetting {3, 0x78}));
    EXPECT_TRUE(other.canGrabCtrlAlt(XK_s));
    EXPECT_FALSE(other.canGrabCtrlAlt(XK_F9));
}

TEST_F(OptionsXvfbTest, PicturesOfEveryPage)
{
    TfrmOptions &options = openHotkeys();
    options.btnMore->click();
    const char *names[] = {"general", "tasks", "player", "real_proxy", "wmp_proxy", "hotkeys"};
    for (int page = 0; page < options.pgcOptions->count(); ++page) {
        options.pgcOptions->setCurrentIndex(page);
        QPixmap picture = options.grab();
        EXPECT_FALSE(picture.isNull());
        if (const char *dir = std::getenv("FERLIO_SCREENSHOT_DIR"))
            picture.save(QString::fromStdString(std::string(dir) + "/options_" + names[page] + ".png"));
    }
}

} // namespace
} // namespace ferlio
