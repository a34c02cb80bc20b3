#include "platform/hotkeys/global_hotkeys.h"

#include "platform/diag/problem_log.h"

#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {

using platform::GlobalHotkeys;

constexpr int kCtrlAlt = 3;
constexpr int kKeyP = 0x50;
constexpr int kKeyS = 0x53;
constexpr int kKeyM = 0x4D;

// Another X client: it types through XTest and can hold key grabs of its own.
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
    bool ok() const { return !xcb_connection_has_error(connection_); }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    void press(xcb_keysym_t keysym) { fake(XCB_KEY_PRESS, keysym); }
    void release(xcb_keysym_t keysym) { fake(XCB_KEY_RELEASE, keysym); }
    void tap(xcb_keysym_t keysym)
    {
        press(keysym);
        release(keysym);
    }
    // Presses the modifiers, taps the key and lets everything go again.
    void type(const std::vector<xcb_keysym_t> &modifiers, xcb_keysym_t key)
    {
        for (xcb_keysym_t m : modifiers)
            press(m);
        tap(key);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            release(*m);
        sync();
    }
    bool grab(uint16_t modifiers, xcb_keysym_t keysym)
    {
        xcb_generic_error_t *error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, keycode(keysym),
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    // A round trip: every request sent before has been handled by the server.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    void fake(uint8_t type, xcb_keysym_t keysym)
    {
        xcb_test_fake_input(connection_, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t *symbols_ = nullptr;
};

class GlobalHotkeysXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setProblemSink([this](const std::string &line) { log.push_back(line); });
        ASSERT_TRUE(hotkeys.available());
        ASSERT_TRUE(other.ok());
    }
    void TearDown() override { platform::setProblemSink(nullptr); }

    // Types the combination and waits until one more activation has arrived; returns its id.
    int fire(QSignalSpy &spy, xcb_keysym_t key)
    {
        const qsizetype before = spy.count();
        other.type({XK_Control_L, XK_Alt_L}, key);
        if (!QTest::qWaitFor([&] { return spy.count() > before; }, 10000))
            return -1;
        return spy.at(before).at(0).toInt();
    }

    std::vector<std::string> log;
    GlobalHotkeys hotkeys;
    OtherClient other;
};

TEST_F(GlobalHotkeysXvfbTest, RealKeyEventFiresTheRegisteredHotkeyWithItsCombination)
{
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(7, kCtrlAlt, kKeyP));
    EXPECT_TRUE(hotkeys.isRegistered(7));
    ASSERT_EQ(fire(spy, XK_p), 7);
    EXPECT_EQ(spy.at(0).at(1).toInt(), kCtrlAlt);
    EXPECT_EQ(spy.at(0).at(2).toInt(), kKeyP);
}

TEST_F(GlobalHotkeysXvfbTest, FiresWithCapsLockAndNumLockInEveryState)
{
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, 0x61)); // keypad 1
    struct Case {
        const char *name;
        std::vector<xcb_keysym_t> locks;
    };
    const Case cases[] = {{"none", {}},
                          {"CapsLock", {XK_Caps_Lock}},
                          {"NumLock", {XK_Num_Lock}},
                          {"both", {XK_Caps_Lock, XK_Num_Lock}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (xcb_keysym_t lock : c.locks)
            other.tap(lock);
        EXPECT_EQ(fire(spy, XK_KP_1), 1);
        // Toggle the locks off again for the next case.
        for (xcb_keysym_t lock : c.locks)
            other.tap(lock);
    }
}

TEST_F(GlobalHotkeysXvfbTest, KeyHeldByAnotherClientFailsWithALogLineWhileOthersWork)
{
    ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, XK_s));
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    EXPECT_FALSE(hotkeys.registerHotkey(2, kCtrlAlt, kKeyS));
    EXPECT_FALSE(hotkeys.isRegistered(2));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("another program"), std::string::npos) << log[0];
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyP));
    ASSERT_TRUE(hotkeys.registerHotkey(3, kCtrlAlt, kKeyM));
    EXPECT_EQ(fire(spy, XK_p), 1);
    EXPECT_EQ(fire(spy, XK_m), 3);
}

TEST_F(GlobalHotkeysXvfbTest, UnregisteredHotkeyNoLongerFires)
{
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyP));
    ASSERT_TRUE(hotkeys.registerHotkey(2, kCtrlAlt, kKeyS));
    EXPECT_TRUE(hotkeys.unregisterHotkey(1));
    EXPECT_FALSE(hotkeys.unregisterHotkey(1));
    // Events arrive in order: once S has fired, an activation by P would have come before it.
    other.type({XK_Control_L, XK_Alt_L}, XK_p);
    EXPECT_EQ(fire(spy, XK_s), 2);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(GlobalHotkeysXvfbTest, SameCombinationTwiceIsRefusedAndAnIdCanBeRebound)
{
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyP));
    EXPECT_FALSE(hotkeys.registerHotkey(2, kCtrlAlt, kKeyP));
    ASSERT_EQ(log.size(), 1u);
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyS));
    // The rebinding let go of P.
    ASSERT_TRUE(hotkeys.registerHotkey(2, kCtrlAlt, kKeyP));
    EXPECT_EQ(fire(spy, XK_s), 1);
    EXPECT_EQ(fire(spy, XK_p), 2);
}

TEST_F(GlobalHotkeysXvfbTest, UnknownKeyIsRefused)
{
    EXPECT_FALSE(hotkeys.registerHotkey(1, kCtrlAlt, 0x07));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("unknown key"), std::string::npos);
}

TEST_F(GlobalHotkeysXvfbTest, UnregisteringAndDestroyingReleaseTheGrabsForOtherPrograms)
{
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyS));
    EXPECT_FALSE(other.grab(ctrlAlt | XCB_MOD_MASK_LOCK, XK_s));
    hotkeys.unregisterAll();
    EXPECT_TRUE(other.grab(ctrlAlt | XCB_MOD_MASK_LOCK, XK_s));
    {
        GlobalHotkeys first;
        ASSERT_TRUE(first.registerHotkey(1, kCtrlAlt, kKeyM));
        EXPECT_FALSE(other.grab(ctrlAlt, XK_m));
    }
    EXPECT_TRUE(other.grab(ctrlAlt, XK_m));
}

} // namespace
