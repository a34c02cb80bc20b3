/*
 * Reads the server's key and modifier mappings into a sorted table of (keysym, keycode) pairs and
 * derives NumLock's modifier bit. The constructor does all the work in a fixed order: the pairs
 * must be sorted before it calls keycodes to find the NumLock keys, whose codes it then seeks in
 * the modifier mapping. Afterwards the object answers from memory and no longer uses the
 * connection.
 */
#include "platform/hotkeys/keyboard_map.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#define XK_MISCELLANY
#include <X11/keysymdef.h>

namespace platform {

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Leaves the keycode out, so that equal_range spans all keys of one keysym. This agrees with the
// order of the sorted pairs, where the keysym comes first.
bool byKeysym(const std::pair<std::uint32_t, std::uint8_t> &a,
              const std::pair<std::uint32_t, std::uint8_t> &b)
{
    return a.first < b.first;
}

} // namespace

KeyboardMap::KeyboardMap(xcb_connection_t *connection)
{
    // The requests all leave before an answer is awaited. xcb-keysyms keeps the number of columns to
    // itself; the mapping of one key tells it.
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    const xcb_get_keyboard_mapping_cookie_t columnsCookie =
        xcb_get_keyboard_mapping(connection, setup->min_keycode, 1);
    const xcb_get_modifier_mapping_cookie_t modifierCookie = xcb_get_modifier_mapping(connection);
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeDeleter> columns(
        xcb_get_keyboard_mapping_reply(connection, columnsCookie, nullptr));
    if (symbols && columns) {
        // The same keysym per key and column as xcb_key_symbols_get_keycode sees (case pairs included).
        for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
            for (int column = 0; column < columns->keysyms_per_keycode; ++column) {
                const xcb_keysym_t keysym =
                    xcb_key_symbols_get_keysym(symbols.get(), static_cast<xcb_keycode_t>(code), column);
                if (keysym != XCB_NO_SYMBOL)
                    keys_.emplace_back(keysym, static_cast<std::uint8_t>(code));
            }
        }
        // A key that gives a keysym in several columns (its groups) is listed once.
        std::sort(keys_.begin(), keys_.end());
        // std::unique drops only neighbouring duplicates, hence the sort before it.
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    }
    const std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter> modifiers(
        xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr));
    const std::vector<std::uint8_t> numLockCodes = keycodes(XK_Num_Lock);
    if (!modifiers || numLockCodes.empty())
        return;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    // The reply is one flat array of eight rows in bit order. With 4 codes a row, entries 16 to 19
    // belong to mod 4, which is Mod2 with the bit 1 << 4 = 0x10. The first modifier that holds a
    // NumLock key wins.
    for (int mod = 0; mod < 8 && !numLockMask_; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[mod * perModifier + i];
            // Unused places in a row hold 0 and are skipped.
            if (code && std::find(numLockCodes.begin(), numLockCodes.end(), code) != numLockCodes.end())
                numLockMask_ = static_cast<std::uint16_t>(1u << mod);
        }
    }
}

std::vector<std::uint8_t> KeyboardMap::keycodes(std::uint32_t keysym) const
{
    // The keycode 0 is a filler that byKeysym does not look at. An absent keysym gives an empty
    // range and so an empty list.
    const auto [first, last] = std::equal_range(keys_.begin(), keys_.end(),
                                                std::pair<std::uint32_t, std::uint8_t>(keysym, 0), byKeysym);
    std::vector<std::uint8_t> codes;
    for (auto it = first; it != last; ++it)
        codes.push_back(it->second);
    return codes;
}

} // namespace platform
