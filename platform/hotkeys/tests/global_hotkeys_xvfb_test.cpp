/*
 * Drives GlobalHotkeys against a live X server, with a second connection playing both the typist
 * and the rival program. OtherClient fakes key events, takes grabs and edits the server's
 * mappings, undoing those edits when destroyed. EventBarrier tells a test when the application has
 * handled the events of an earlier change, which matters before a registration that must see a new
 * mapping. The fixture joins them with the hotkeys under test and a log of problem lines.
 */
#include "platform/hotkeys/global_hotkeys.h"

#include "platform/diag/problem_log.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {

using platform::GlobalHotkeys;

// Ctrl and Alt in the stored form that registerHotkey takes; kXCtrlAlt is the same pair in X's
// masks, for grabs by the other client.
constexpr int kCtrlAlt = 3;
// The virtual-key code of a letter is its upper-case ASCII code.
constexpr int kKeyP = 0x50;
constexpr int kKeyS = 0x53;
constexpr int kKeyM = 0x4D;
constexpr int kKeypad1 = 0x61;
constexpr uint16_t kXCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// xcb replies come from malloc and need free, not delete. A null reply is allowed: the deleter is
// then not called.
template <typename T> std::unique_ptr<T, decltype(&std::free)> owned(T *reply)
{
    return {reply, &std::free};
}

// Another X client: it types through XTest and can hold key grabs of its own.
class OtherClient {
public:
    // A null name takes the display from the DISPLAY variable.
    OtherClient() : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~OtherClient()
    {
        // Has to come first, since it still uses the connection and symbols_, both released below.
        restoreMapping();
        // Disconnecting drops requests still unsent, such as the last taps that toggle a lock off.
        sync();
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    bool ok() const { return !xcb_connection_has_error(connection_); }

    // The first keycode that gives keysym, or 0. The answer is as current as the last
    // refreshSymbols, because symbols_ is a cached copy of the mapping.
    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    // press, release and tap only queue requests; a later sync or awaited reply makes sure they
    // reach the server.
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
    // Takes exactly this modifier state, without the lock variants. It waits for the answer, so a
    // granted grab stands before the test goes on.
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
    // Sends the window's creator a client message carrying token.
    void sendMessage(xcb_window_t window, uint32_t token)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = XCB_ATOM_INTEGER;
        message.data.data32[0] = token;
        // With an empty event mask the server delivers to the client that created the window,
        // whatever events that client selected.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        sync();
    }

    // As xmodmap -e 'clear mod2' -e 'add mod3 = Num_Lock' does: the NumLock keys leave their modifier
    // for the modifier with that index (XCB_MAP_INDEX_*). Returns the modifier bit NumLock had, 0 on
    // failure. The destructor puts the modifiers back.
    uint16_t moveNumLock(uint8_t toIndex)
    {
        const xcb_keycode_t numLock = keycode(XK_Num_Lock);
        auto mapping = owned(
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
        if (!mapping || !numLock)
            return 0;
        const int per = mapping->keycodes_per_modifier;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        // Only the first move saves the mapping, so the destructor goes back to the state before
        // all moves.
        if (savedModifiers_.empty())
            savedModifiers_.assign(codes, codes + 8 * per);
        // One more place per modifier, for the key joining its new one.
        std::vector<xcb_keycode_t> moved(8 * (per + 1), 0);
        uint16_t from = 0;
        for (int mod = 0; mod < 8; ++mod) {
            // Rows grow by one place: with 4 codes a row, index 5 (Mod3) starts at 25 instead of
            // 20. at advances only past codes that are kept, which closes the gap NumLock leaves.
            int at = mod * (per + 1);
            for (int i = 0; i < per; ++i) {
                const xcb_keycode_t code = codes[mod * per + i];
                // NumLock is left out of every row, but the first modifier that had it is the one
                // reported.
                if (code == numLock)
                    from = from ? from : static_cast<uint16_t>(1u << mod);
                else if (code)
                    moved[at++] = code;
            }
            // at is now the row's first free place; the added place guarantees one even if the row
            // was full.
            if (mod == toIndex)
                moved[at] = numLock;
        }
        return setModifiers(moved, per + 1) ? from : 0;
    }

    // Gives a key that has no keysym the keysym, as xmodmap -e 'keycode N = keysym' does, and returns
    // its keycode; 0 when every key has one. The destructor takes the keysym away again.
    xcb_keycode_t addKey(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection_);
        for (int code = setup->max_keycode; code >= setup->min_keycode; --code) {
            auto row = owned(xcb_get_keyboard_mapping_reply(
                connection_, xcb_get_keyboard_mapping(connection_, static_cast<xcb_keycode_t>(code), 1),
                nullptr));
            if (!row)
                return 0;
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(row.get());
            const int per = row->keysyms_per_keycode;
            // A keysym in any column means the key is in use, so it is left alone.
            if (std::any_of(syms, syms + per, [](xcb_keysym_t s) { return s != XCB_NO_SYMBOL; }))
                continue;
            // Keeps the row's width: the keysym goes into the first column and the others stay
            // empty.
            std::vector<xcb_keysym_t> changed(per, XCB_NO_SYMBOL);
            changed[0] = keysym;
            setKey(static_cast<xcb_keycode_t>(code), changed);
            // The width is remembered so that restoreMapping can blank the row with as many
            // columns.
            addedKeys_[static_cast<xcb_keycode_t>(code)] = per;
            return static_cast<xcb_keycode_t>(code);
        }
        return 0;
    }

private:
    // codes must hold eight rows of perModifier places, because xcb works out the length to send
    // from perModifier alone.
    bool setModifiers(const std::vector<xcb_keycode_t> &codes, int perModifier)
    {
        auto reply = owned(xcb_set_modifier_mapping_reply(
            connection_, xcb_set_modifier_mapping(connection_, perModifier, codes.data()), nullptr));
        refreshSymbols();
        // The server also replies when it turns the change down, for instance while an affected
        // key is held, so a reply alone does not mean success.
        return reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
    }
    void setKey(xcb_keycode_t code, const std::vector<xcb_keysym_t> &keysyms)
    {
        xcb_change_keyboard_mapping(connection_, 1, code, static_cast<uint8_t>(keysyms.size()),
                                    keysyms.data());
        // This request has no reply. The round trip makes sure the server has carried it out
        // before the symbols are read again.
        sync();
        refreshSymbols();
    }
    // xcb-keysyms works on a cached mapping; without a new one, keycode would go on answering from
    // before the change.
    void refreshSymbols()
    {
        xcb_key_symbols_free(symbols_);
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    void restoreMapping()
    {
        for (const auto &[code, per] : addedKeys_)
            setKey(code, std::vector<xcb_keysym_t>(per, XCB_NO_SYMBOL));
        // The saved list is eight equal rows, so its size gives the row width: 32 codes are 4 a
        // row.
        if (!savedModifiers_.empty())
            setModifiers(savedModifiers_, static_cast<int>(savedModifiers_.size() / 8));
    }

    void fake(uint8_t type, xcb_keysym_t keysym)
    {
        // XTest takes a keycode, so symbols_ decides which key is struck. XCB_CURRENT_TIME asks
        // for no delay.
        xcb_test_fake_input(connection_, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t *symbols_ = nullptr;
    // Empty until moveNumLock first saves the mapping; restoreMapping takes empty as nothing to
    // undo.
    std::vector<xcb_keycode_t> savedModifiers_;
    // Keycode to row width, for the keys that addKey changed.
    std::map<xcb_keycode_t, int> addedKeys_;
};

// The server delivers a client's events in the order it makes them. So once a message another client
// sends after a change of the server has passed the application's event filters, every event that
// change caused has passed them too.
class EventBarrier : private QAbstractNativeEventFilter {
public:
    EventBarrier()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11->connection();
        // The window belongs to the application's own connection, so messages to it arrive in the
        // same stream as the key and mapping events. It is never mapped.
        window_ = xcb_generate_id(connection_);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Waits for the server, so that the window exists before another client names it in a
        // message.
        std::free(
            xcb_request_check(connection_, xcb_create_window_checked(connection_, 0, window_, root, 0, 0, 1,
                                                                     1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                                                     XCB_COPY_FROM_PARENT, 0, nullptr)));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~EventBarrier()
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }
    // True once the events the server made for the application before now have been filtered.
    bool pass(OtherClient &other)
    {
        // A new number for each pass, so that a late message from an earlier one cannot end this
        // wait.
        const uint32_t token = ++sent_;
        other.sendMessage(window_, token);
        // qWaitFor runs the event loop, where the native filters see the events. It gives false if
        // the message has not come after ten seconds.
        return QTest::qWaitFor([&] { return received_ == token; }, 10000);
    }

private:
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        auto *client = reinterpret_cast<xcb_client_message_event_t *>(event);
        // Messages for other windows are left to Qt.
        if (client->window != window_)
            return false;
        received_ = client->data.data32[0];
        return true;
    }

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t window_ = 0;
    uint32_t sent_ = 0;
    uint32_t received_ = 0;
};

class GlobalHotkeysXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Collects problem lines so that tests can count them. The sink holds a pointer to the
        // fixture, which is why TearDown takes it off before the fixture goes.
        platform::setProblemSink([this](const std::string &line) { log.push_back(line); });
        ASSERT_TRUE(hotkeys.available());
        ASSERT_TRUE(other.ok());
    }
    void TearDown() override { platform::setProblemSink(nullptr); }

    // Types the combination and waits until one more activation has arrived; returns its id.
    int fire(QSignalSpy &spy, xcb_keysym_t key)
    {
        // The spy may hold earlier activations, so the new one is found at this index rather than
        // at 0.
        const qsizetype before = spy.count();
        other.type({XK_Control_L, XK_Alt_L}, key);
        // -1 is no id used in these tests, so a missing activation fails the comparison in the
        // caller.
        if (!QTest::qWaitFor([&] { return spy.count() > before; }, 10000))
            return -1;
        return spy.at(before).at(0).toInt();
    }

    std::vector<std::string> log;
    GlobalHotkeys hotkeys;
    // Needs a connection of its own: the server refuses a grab only when a different client holds
    // the combination.
    OtherClient other;
    EventBarrier barrier;
};

TEST_F(GlobalHotkeysXvfbTest, RealKeyEventFiresTheRegisteredHotkeyWithItsCombination)
{
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(7, kCtrlAlt, kKeyP));
    EXPECT_TRUE(hotkeys.isRegistered(7));
    ASSERT_EQ(fire(spy, XK_p), 7);
    // The signal carries the stored modifier bits and the virtual key, not the X mask and keycode
    // that matched.
    EXPECT_EQ(spy.at(0).at(1).toInt(), kCtrlAlt);
    EXPECT_EQ(spy.at(0).at(2).toInt(), kKeyP);
}

TEST_F(GlobalHotkeysXvfbTest, FiresWithCapsLockAndNumLockInEveryState)
{
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    // On usual layouts this key gives KP_1 or KP_End depending on NumLock. The grab goes by
    // keycode, so it has to work either way.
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
        // EXPECT rather than ASSERT: after a failure the loop still toggles the locks off, and the
        // next case starts from a known state.
        EXPECT_EQ(fire(spy, XK_KP_1), 1);
        // Toggle the locks off again for the next case.
        for (xcb_keysym_t lock : c.locks)
            other.tap(lock);
    }
}

TEST_F(GlobalHotkeysXvfbTest, KeyHeldByAnotherClientFailsWithALogLineWhileOthersWork)
{
    // Only the state without locks is taken. One refused variant is enough to fail the whole
    // registration.
    ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, XK_s));
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    EXPECT_FALSE(hotkeys.registerHotkey(2, kCtrlAlt, kKeyS));
    EXPECT_FALSE(hotkeys.isRegistered(2));
    // One line for the hotkey, not one for each grab sent.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("another program"), std::string::npos) << log[0];
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyP));
    ASSERT_TRUE(hotkeys.registerHotkey(3, kCtrlAlt, kKeyM));
    EXPECT_EQ(fire(spy, XK_p), 1);
    EXPECT_EQ(fire(spy, XK_m), 3);
}

TEST_F(GlobalHotkeysXvfbTest, ABatchHoldsWhatARegistrationEachWouldAndRefusesTheRest)
{
    ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, XK_s));
    ASSERT_TRUE(hotkeys.registerHotkey(9, kCtrlAlt, kKeyM));
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    const std::vector<GlobalHotkeys::Request> requests = {
        {1, kCtrlAlt, kKeyP},    // held
        {2, kCtrlAlt, kKeyS},    // another program holds it
        {3, kCtrlAlt, kKeyP},    // the first of this batch holds it
        {4, kCtrlAlt, 0x07},     // no key
        {1, kCtrlAlt, kKeyS},    // the same id again
        {9, kCtrlAlt, kKeypad1}, // rebinds 9, letting go of M
        {5, kCtrlAlt, kKeyM},
    };
    // The third request loses to the first although the server has not confirmed that one yet. The
    // sixth lets go of M while it is prepared, so the seventh can take M in the same batch.
    EXPECT_EQ(hotkeys.registerHotkeys(requests),
              (std::vector<bool> {true, false, false, false, false, true, true}));
    // Three lines come from prepare and one from the server's refusal, which is read after all
    // grabs are sent. The check below ignores their order.
    ASSERT_EQ(log.size(), 4u);
    for (const char *why : {"unknown key", "given twice", "hotkey 1 holds it", "another program"}) {
        SCOPED_TRACE(why);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [why](const std::string &line) {
            return line.find(why) != std::string::npos;
        }));
    }
    EXPECT_FALSE(hotkeys.isRegistered(2));
    EXPECT_FALSE(hotkeys.isRegistered(3));
    EXPECT_EQ(fire(spy, XK_p), 1);
    // Id 9 answers to its new key, and id 5 below to the key that 9 gave up.
    EXPECT_EQ(fire(spy, XK_KP_1), 9);
    EXPECT_EQ(fire(spy, XK_m), 5);
    EXPECT_TRUE(hotkeys.registerHotkeys({}).empty());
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
    // S alone was counted, so P caused no activation before it.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(GlobalHotkeysXvfbTest, SameCombinationTwiceIsRefusedAndAnIdCanBeRebound)
{
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyP));
    // Both grabs would come from one client and the server would grant the second, so this refusal
    // is prepare's own.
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
    // No keysym belongs to this code, so prepare stops before the keyboard is read.
    EXPECT_FALSE(hotkeys.registerHotkey(1, kCtrlAlt, 0x07));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("unknown key"), std::string::npos);
}

TEST_F(GlobalHotkeysXvfbTest, UnregisteringAndDestroyingReleaseTheGrabsForOtherPrograms)
{
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyS));
    // The registration covers the CapsLock state too, so the rival is refused there. The same grab
    // succeeding after unregisterAll shows that the variant was released.
    EXPECT_FALSE(other.grab(ctrlAlt | XCB_MOD_MASK_LOCK, XK_s));
    hotkeys.unregisterAll();
    EXPECT_TRUE(other.grab(ctrlAlt | XCB_MOD_MASK_LOCK, XK_s));
    {
        // A second object on the application's connection; its destructor at the end of the block
        // must release M without any call to unregister.
        GlobalHotkeys first;
        ASSERT_TRUE(first.registerHotkey(1, kCtrlAlt, kKeyM));
        EXPECT_FALSE(other.grab(ctrlAlt, XK_m));
    }
    EXPECT_TRUE(other.grab(ctrlAlt, XK_m));
}

TEST_F(GlobalHotkeysXvfbTest,
       AfterNumLockMovesToAnotherModifierANewHotkeyFiresWithItAndAnOldOneLetsGoOfItsOwn)
{
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, kKeyS));
    const uint16_t oldNumLock = other.moveNumLock(XCB_MAP_INDEX_3);
    // 0 would mean that the move failed or NumLock had no modifier; Mod3 would mean that nothing
    // moved.
    ASSERT_NE(oldNumLock, 0);
    ASSERT_NE(oldNumLock, XCB_MOD_MASK_3);
    // The filter must see the mapping event and drop the cached map first, or the next
    // registration would still use NumLock's old modifier.
    ASSERT_TRUE(barrier.pass(other));

    ASSERT_TRUE(hotkeys.registerHotkey(2, kCtrlAlt, kKeypad1));
    // The refusal shows that hotkey 2 was grabbed with NumLock at its new place.
    EXPECT_FALSE(other.grab(kXCtrlAlt | XCB_MOD_MASK_3, XK_KP_1));
    other.tap(XK_Num_Lock);
    EXPECT_EQ(fire(spy, XK_KP_1), 2);
    // Turns NumLock off again, as its state belongs to the server and would outlast this test.
    other.tap(XK_Num_Lock);

    // Hotkey 1 was grabbed with NumLock on its old modifier, and lets go of that.
    EXPECT_FALSE(other.grab(kXCtrlAlt | oldNumLock, XK_s));
    // Releases the lock states stored at registration. Going by the current mapping, with NumLock
    // on Mod3, would leave the old variants grabbed and the two grabs below refused.
    ASSERT_TRUE(hotkeys.unregisterHotkey(1));
    EXPECT_TRUE(other.grab(kXCtrlAlt | oldNumLock, XK_s));
    EXPECT_TRUE(other.grab(kXCtrlAlt | oldNumLock | XCB_MOD_MASK_LOCK, XK_s));
}

TEST_F(GlobalHotkeysXvfbTest, AKeyGivenItsKeysymWhileRunningCanBeRegistered)
{
    // A function key this keyboard lacks (virtual keys F13..F24).
    int virtualKey = 0x7C;
    xcb_keysym_t keysym = XK_F13;
    // The two codes step together, from 0x7C with XK_F13 to 0x87 with XK_F24, until a keysym has
    // no key.
    while (virtualKey <= 0x87 && other.keycode(keysym) != 0)
        ++virtualKey, ++keysym;
    ASSERT_LE(virtualKey, 0x87) << "every function key is on the keyboard";
    QSignalSpy spy(&hotkeys, &GlobalHotkeys::activated);
    // This failure also fills the cached map, without the new key. The success further down
    // therefore shows that the map was read again.
    EXPECT_FALSE(hotkeys.registerHotkey(1, kCtrlAlt, virtualKey));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("no key"), std::string::npos) << log[0];

    const xcb_keycode_t added = other.addKey(keysym);
    ASSERT_NE(added, 0);
    // Lets the mapping event reach the filter; otherwise the registration could still search the
    // map that lacks the key.
    ASSERT_TRUE(barrier.pass(other));
    ASSERT_TRUE(hotkeys.registerHotkey(1, kCtrlAlt, virtualKey));
    EXPECT_EQ(fire(spy, keysym), 1);
}

} // namespace
