/*
 * Translates a request into an X modifier mask, keycodes and lock states, grabs their combinations
 * on the root window and matches later key presses against what it holds. prepare decides locally
 * whether a request can be tried; registerHotkeys sends the grabs and keeps a hotkey in hotkeys_
 * only if the server refused none of them. nativeEventFilter drops the cached keyboard map on a
 * mapping change and otherwise looks key presses up in hotkeys_. Grabs are released by the
 * keycodes and lock states stored with the hotkey, not by the current map.
 */
#include "platform/hotkeys/global_hotkeys.h"

#include "platform/diag/problem_log.h"
#include "platform/hotkeys/keyboard_map.h"
#include "platform/hotkeys/virtual_keys.h"

#include <QGuiApplication>
#include <X11/extensions/XKB.h>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace platform {

namespace {

// Modifiers that tell combinations apart; the lock modifiers are grabbed in every state instead.
constexpr std::uint16_t kComboMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Takes Mod1 as Alt and Mod4 as Win. Bits other than these four are dropped.
std::uint16_t xModifiersOf(int modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & ModAlt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & ModCtrl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & ModShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & ModWin)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

std::string describe(int id, int modifiers, int virtualKey)
{
    return "hotkey " + std::to_string(id) + " (" + std::to_string(modifiers) + "," +
           std::to_string(virtualKey) + ")";
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// The keyboard extension, under an id of our own in xcb's cache of extension answers. Its events tell
// of a new keymap loaded, which the server does not tell its clients as a core MappingNotify.
xcb_extension_t xkbExtension = {"XKEYBOARD", 0};

// The lock-modifier states to grab a combination in, for NumLock on numLock.
std::vector<std::uint16_t> lockVariants(std::uint16_t numLock)
{
    std::vector<std::uint16_t> variants {0, XCB_MOD_MASK_LOCK};
    // With NumLock on Mod2 (0x10) the states are 0, 0x02, 0x10 and 0x12. Two remain when NumLock
    // has no modifier or shares one with kComboMask, where it could not be told from a part of the
    // combination.
    if (numLock && !(numLock & kComboMask)) {
        variants.push_back(numLock);
        variants.push_back(numLock | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

} // namespace

GlobalHotkeys::GlobalHotkeys(QObject *parent) : QObject(parent)
{
    // Without X the object stays inert: connection_ remains null, no filter is installed and
    // registrations fail.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    connection_ = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    // The answer is read with the first keyboard mapping, in the same round trip.
    xcb_prefetch_extension_data(connection_, &xkbExtension);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotkeys::~GlobalHotkeys()
{
    // Null means the constructor returned early, with nothing grabbed and no filter installed.
    if (!connection_)
        return;
    unregisterAll();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Grabs sent but not yet confirmed. index is needed because requests refused by prepare leave
// gaps: if request 1 of 0, 1 and 2 fails there, request 2 is the second entry here.
struct GlobalHotkeys::Pending {
    int id = 0;
    std::size_t index = 0; // of its request
    Hotkey hotkey;
    std::vector<xcb_void_cookie_t> cookies;
};

bool GlobalHotkeys::registerHotkey(int id, int modifiers, int virtualKey)
{
    return registerHotkeys({{id, modifiers, virtualKey}}).front();
}

std::vector<bool> GlobalHotkeys::registerHotkeys(const std::vector<Request> &requests)
{
    // A request that fails at any point below simply keeps this false.
    std::vector<bool> results(requests.size(), false);
    if (requests.empty())
        return results;
    if (!connection_) {
        const Request &first = requests.front();
        if (!reportedMissingX_)
            logProblem("Global hotkeys need an X display; " +
                       describe(first.id, first.modifiers, first.virtualKey) + " and the others stay off");
        reportedMissingX_ = true;
        return results;
    }
    // Two passes: the first sends the grabs of all acceptable requests, the second collects the
    // answers. Checking inside the first would cost a round trip for each grab.
    std::vector<Pending> pending;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        std::optional<Hotkey> hotkey = prepare(requests[i], pending);
        if (!hotkey)
            continue;
        // Checked requests: a refused grab comes back as a reply, never as an error event.
        Pending grab {requests[i].id, i, std::move(*hotkey), {}};
        // Two keycodes and four lock states, for example, make eight grabs and eight cookies.
        for (std::uint8_t keycode : grab.hotkey.keycodes) {
            for (std::uint16_t lock : grab.hotkey.locks)
                grab.cookies.push_back(xcb_grab_key_checked(connection_, 0, root_,
                                                            grab.hotkey.xModifiers | lock, keycode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        pending.push_back(std::move(grab));
    }
    // The first check waits for the server; by then it has answered every grab sent before it.
    for (Pending &grab : pending) {
        bool refused = false;
        // The loop goes on after a refusal, because xcb keeps the error of a checked request until
        // it is claimed.
        for (xcb_void_cookie_t cookie : grab.cookies) {
            std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(xcb_request_check(connection_, cookie));
            refused = refused || error != nullptr;
        }
        if (refused) {
            // Some variants may have been granted before another was refused. Left in place, they
            // would keep the key from other programs in those lock states for a hotkey that is not
            // held.
            ungrab(grab.hotkey);
            logProblem("Cannot register " + describe(grab.id, grab.hotkey.modifiers, grab.hotkey.virtualKey) +
                       ": another program holds this key combination");
            continue;
        }
        hotkeys_[grab.id] = std::move(grab.hotkey);
        results[grab.index] = true;
    }
    xcb_flush(connection_); // the refused ones' partial grabs go back at once
    return results;
}

std::optional<GlobalHotkeys::Hotkey> GlobalHotkeys::prepare(const Request &request,
                                                            const std::vector<Pending> &pending)
{
    const auto [id, modifiers, virtualKey] = request;
    // This batch's grabs are not in hotkeys_ yet, so a repeated id shows up only here. The check
    // comes before unregisterHotkey, which knows nothing of pending grabs.
    for (const Pending &grab : pending) {
        if (grab.id == id) {
            logProblem("Cannot register " + describe(id, modifiers, virtualKey) + ": its id is given twice");
            return std::nullopt;
        }
    }
    // Done before the search for a holder, so that an id can be given its own combination again. A
    // request that fails after this point leaves the id unregistered; its earlier hotkey is gone.
    unregisterHotkey(id);
    const std::uint32_t keysym = keysymForVirtualKey(virtualKey);
    if (keysym == 0) {
        logProblem("Cannot register " + describe(id, modifiers, virtualKey) + ": unknown key");
        return std::nullopt;
    }
    Hotkey hotkey;
    hotkey.modifiers = modifiers;
    hotkey.virtualKey = virtualKey;
    hotkey.xModifiers = xModifiersOf(modifiers);
    hotkey.keycodes = keyboard().keycodes(keysym);
    if (hotkey.keycodes.empty()) {
        logProblem("Cannot register " + describe(id, modifiers, virtualKey) + ": no key on this keyboard");
        return std::nullopt;
    }
    // Compares what the server sees rather than virtual keys. The server lets a client grab its
    // own combination again, so it would not report this clash.
    auto holds = [&hotkey](const Hotkey &other) {
        return other.xModifiers == hotkey.xModifiers && other.keycodes == hotkey.keycodes;
    };
    std::optional<int> holder;
    for (const auto &[otherId, other] : hotkeys_)
        if (!holder && holds(other))
            holder = otherId;
    // A pending grab counts as held although the server has not answered: a combination repeated
    // in a batch is refused even if the first one fails later.
    for (const Pending &grab : pending)
        if (!holder && holds(grab.hotkey))
            holder = grab.id;
    if (holder) {
        logProblem("Cannot register " + describe(id, modifiers, virtualKey) + ": hotkey " +
                   std::to_string(*holder) + " holds it");
        return std::nullopt;
    }
    hotkey.locks = lockVariants(keyboard().numLockMask());
    return hotkey;
}

void GlobalHotkeys::ungrab(const Hotkey &hotkey)
{
    // Ungrabbing a variant that another client holds is ignored by the server. The caller flushes.
    for (std::uint8_t keycode : hotkey.keycodes) {
        for (std::uint16_t lock : hotkey.locks)
            xcb_ungrab_key(connection_, keycode, root_, hotkey.xModifiers | lock);
    }
}

// Builds the map on first use and again after nativeEventFilter dropped it. The reference must not
// be kept across the event loop, where a mapping change destroys the map.
const KeyboardMap &GlobalHotkeys::keyboard()
{
    if (!keyboard_) {
        keyboard_ = std::make_unique<KeyboardMap>(connection_);
        const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(connection_, &xkbExtension);
        xkbFirstEvent_ = xkb && xkb->present ? xkb->first_event : 0;
    }
    return *keyboard_;
}

bool GlobalHotkeys::isMappingChange(const void *message) const
{
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by a client rather than made by the server; both kinds
    // count.
    const std::uint8_t type = event->response_type & 0x7f;
    // Remapping pointer buttons leaves keycodes and modifiers alone, so the map stays valid.
    if (type == XCB_MAPPING_NOTIFY)
        return reinterpret_cast<const xcb_mapping_notify_event_t *>(event)->request != XCB_MAPPING_POINTER;
    // An extension event's second byte names its kind.
    return xkbFirstEvent_ && type == xkbFirstEvent_ &&
           (event->pad0 == XkbNewKeyboardNotify || event->pad0 == XkbMapNotify);
}

bool GlobalHotkeys::unregisterHotkey(int id)
{
    auto it = hotkeys_.find(id);
    if (it == hotkeys_.end())
        return false;
    ungrab(it->second);
    hotkeys_.erase(it);
    // The ungrab requests may still sit in xcb's buffer; until they leave it, the server keeps the
    // combination from other programs.
    xcb_flush(connection_);
    return true;
}

void GlobalHotkeys::unregisterAll()
{
    if (hotkeys_.empty())
        return;
    for (const auto &[id, hotkey] : hotkeys_)
        ungrab(hotkey);
    hotkeys_.clear();
    xcb_flush(connection_);
}

bool GlobalHotkeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // The casts below are valid only for events that Qt passes under this name.
    if (eventType != "xcb_generic_event_t")
        return false;
    // Keycodes and NumLock's modifier are read again at the next registration; the grabs held stay
    // as they are.
    if (keyboard_ && isMappingChange(message)) {
        // A burst of mapping events costs one new reading, not one each. Returning false leaves
        // the event to the rest of the application.
        keyboard_.reset();
        return false;
    }
    if (hotkeys_.empty())
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    // The grabs are made on the root with owner_events 0, so their presses name the root as event
    // window. Keys typed into the application's own windows name those and pass on.
    if (press->event != root_)
        return false;
    // Strips lock and button bits: Ctrl+Alt with NumLock on Mod2 arrives as 0x1C and becomes 0x0C,
    // the stored xModifiers.
    const std::uint16_t combo = press->state & kComboMask;
    for (const auto &[id, hotkey] : hotkeys_) {
        if (hotkey.xModifiers != combo)
            continue;
        for (std::uint8_t keycode : hotkey.keycodes) {
            if (keycode == press->detail) {
                // The function returns right after the signal, so a slot that registers or removes
                // hotkeys does not disturb the loops over them.
                emit activated(id, hotkey.modifiers, hotkey.virtualKey);
                return true;
            }
        }
    }
    return false;
}

} // namespace platform
