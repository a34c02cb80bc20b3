#include "platform/hotkeys/global_hotkeys.h"
#include "platform/hotkeys/virtual_keys.h"

#include "platform/diag/problem_log.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::keysymForVirtualKey;

TEST(VirtualKeysTest, EveryDefaultHotkeyKeyHasItsKeysym)
{
    struct Case {
        int virtualKey;
        std::uint32_t keysym;
    };
    // The keys of the default hotkey table, then the edges of each range.
    const Case cases[] = {
        {0x50, XK_p},
        {0x53, XK_s},
        {0x25, XK_Left},
        {0x27, XK_Right},
        {0x4D, XK_m},
        {0x26, XK_Up},
        {0x28, XK_Down},
        {0x52, XK_r},
        {0x48, XK_h},
        {0x61, XK_KP_1},
        {0x69, XK_KP_9},
        {0x60, XK_KP_0},
        {0x21, XK_Prior},
        {0x22, XK_Next},
        {0x54, XK_t},
        {'A', XK_a},
        {'Z', XK_z},
        {'0', XK_0},
        {'9', XK_9},
        {0x70, XK_F1},
        {0x7B, XK_F12},
        {0x87, XK_F24},
        {0x6A, XK_KP_Multiply},
        {0x6F, XK_KP_Divide},
        {0xBA, XK_semicolon},
        {0xC0, XK_grave},
        {0xDE, XK_apostrophe},
        {0x23, XK_End},
        {0x24, XK_Home},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.virtualKey);
        EXPECT_EQ(keysymForVirtualKey(c.virtualKey), c.keysym);
    }
}

TEST(VirtualKeysTest, KeysWithoutAKeysymGiveZero)
{
    for (int key : {0, -1, 0x07, 0x88, 0xFF, 0x10000}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(keysymForVirtualKey(key), 0u);
    }
}

TEST(GlobalHotkeysTest, WithoutAnXConnectionEveryRegistrationFailsWithOneLogLine)
{
    std::vector<std::string> lines;
    platform::setProblemSink([&](const std::string &line) { lines.push_back(line); });
    platform::GlobalHotkeys hotkeys;
    EXPECT_FALSE(hotkeys.available());
    EXPECT_FALSE(hotkeys.registerHotkey(1, 3, 0x50));
    EXPECT_FALSE(hotkeys.registerHotkey(2, 3, 0x53));
    EXPECT_FALSE(hotkeys.isRegistered(1));
    EXPECT_FALSE(hotkeys.unregisterHotkey(1));
    platform::setProblemSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("X display"), std::string::npos);
}

} // namespace
