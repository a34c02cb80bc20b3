#pragma once

// KeyboardMap is one reading of the X server's keyboard mapping as key grabs need it: the keycodes
// that give a keysym, and the modifier bit that NumLock sets. Reading it costs one round trip (the key
// and the modifier mappings are asked for together) and one pass over the keys; a look-up then costs a
// binary search, where xcb_key_symbols_get_keycode passes over every key again. It does not follow
// the server: read a new one once the server says its mapping changed. The connection's thread only.

#include <cstdint>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace platform {

class KeyboardMap {
public:
    // Reads the mapping now. Without an answer from the server the map has no keys and no NumLock.
    explicit KeyboardMap(xcb_connection_t *connection);

    // The keycodes that give keysym in any column, as xcb_key_symbols_get_keycode lists them: rising,
    // each once. Empty when no key gives it.
    std::vector<std::uint8_t> keycodes(std::uint32_t keysym) const;
    // The modifier bit (XCB_MOD_MASK_SHIFT .. XCB_MOD_MASK_5) that holds a NumLock key; 0 for none.
    std::uint16_t numLockMask() const { return numLockMask_; }

private:
    // (keysym, keycode), sorted, each pair once.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> keys_;
    std::uint16_t numLockMask_ = 0;
};

} // namespace platform
