#include "platform/hotkeys/keyboard_map.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

using platform::KeyboardMap;

struct Connection {
    Connection() : c(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    xcb_connection_t *c;
};

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

std::vector<std::uint8_t> libraryKeycodes(xcb_key_symbols_t *symbols, xcb_keysym_t keysym)
{
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(xcb_key_symbols_get_keycode(symbols, keysym),
                                                               &std::free);
    std::vector<std::uint8_t> list;
    for (const xcb_keycode_t *c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c)
        list.push_back(*c);
    return list;
}

// The grabs follow these lists key for key, so they must be the ones the library's own search gives.
TEST(KeyboardMapXvfbTest, EveryKeysymHasTheKeycodesTheKeySymbolsLibraryFinds)
{
    Connection connection;
    ASSERT_FALSE(xcb_connection_has_error(connection.c));
    const KeyboardMap map(connection.c);
    const KeySymbols symbols(xcb_key_symbols_alloc(connection.c), &xcb_key_symbols_free);
    const xcb_setup_t *setup = xcb_get_setup(connection.c);
    // What the server lists and what the library derives from it (the other case of a lone letter).
    std::set<xcb_keysym_t> keysyms {XK_VoidSymbol, XK_F35};
    for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
        for (int column = 0; column < 8; ++column)
            keysyms.insert(
                xcb_key_symbols_get_keysym(symbols.get(), static_cast<xcb_keycode_t>(code), column));
    }
    keysyms.erase(XCB_NO_SYMBOL);
    ASSERT_GT(keysyms.size(), 100u);
    for (xcb_keysym_t keysym : keysyms) {
        SCOPED_TRACE(keysym);
        EXPECT_EQ(map.keycodes(keysym), libraryKeycodes(symbols.get(), keysym));
    }
    EXPECT_TRUE(map.keycodes(XK_F35).empty());
    EXPECT_NE(map.numLockMask(), 0);
}

} // namespace
