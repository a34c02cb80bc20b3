#pragma once

// System-wide hotkeys through passive key grabs on the X root window. A hotkey is an id with the
// stored modifier bits (virtual_keys.h) and a Windows virtual-key code; it fires whatever window has
// the focus, with or without CapsLock and NumLock on. Main thread only.
//
// registerHotkey returns false on failure, with a log line: no X connection (offscreen, Wayland
// without XWayland), a key without a keysym or keycode, a combination this object already holds,
// or one another X client has grabbed. A failed registration leaves the others working.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace platform {

class KeyboardMap;

class GlobalHotkeys : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotkeys(QObject *parent = nullptr);
    ~GlobalHotkeys() override;

    // False where the application has no X connection; every registration then fails.
    bool available() const { return connection_ != nullptr; }

    struct Request {
        int id = 0;
        int modifiers = 0;
        int virtualKey = 0;
    };

    // Registering an id that is held already replaces its combination.
    bool registerHotkey(int id, int modifiers, int virtualKey);
    // As registerHotkey for each, in order, waiting for the server's answer once for all of them
    // rather than once each. The results follow the requests; an id given twice fails the second.
    std::vector<bool> registerHotkeys(const std::vector<Request> &requests);
    // False when the id is not registered.
    bool unregisterHotkey(int id);
    void unregisterAll();
    bool isRegistered(int id) const { return hotkeys_.count(id) != 0; }

signals:
    // Delivered from the event loop when the combination is pressed (auto-repeat fires again).
    void activated(int id, int modifiers, int virtualKey);

private:
    struct Hotkey {
        int modifiers = 0;
        int virtualKey = 0;
        std::uint16_t xModifiers = 0;
        std::vector<std::uint8_t> keycodes;
        // The lock-modifier states it is grabbed in, as NumLock was mapped then: ungrabbing releases
        // these even after the server has moved NumLock.
        std::vector<std::uint16_t> locks;
    };

    struct Pending;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // The hotkey to grab for a request, or nothing, with a log line, when it cannot be held.
    std::optional<Hotkey> prepare(const Request &request, const std::vector<Pending> &pending);
    bool isMappingChange(const void *event) const;
    const KeyboardMap &keyboard();
    void ungrab(const Hotkey &hotkey);

    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    bool reportedMissingX_ = false;
    // Read at the first registration after the start or after the server changed its mapping.
    std::unique_ptr<KeyboardMap> keyboard_;
    // The first event code of the keyboard extension, known once the keyboard has been read; 0 before
    // and without the extension.
    std::uint8_t xkbFirstEvent_ = 0;
    std::map<int, Hotkey> hotkeys_;
};

} // namespace platform
