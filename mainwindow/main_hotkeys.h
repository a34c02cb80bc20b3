#pragma once

// Matching of the main window's hotkey array: the global hotkeys by their whole combination and
// the in-window Ctrl+key shortcuts by their key alone. Entries are tried in the order 0, 1, 2, 3,
// 4, 7, 8, 5, 6, 9 to 21; the first match acts. Pure functions.

#include "mainwindow/main_settings.h"

#include <array>

namespace ferlio {

extern const std::array<int, kHotkeyCount> kHotkeyTestOrder;

// The entry whose modifiers and key equal the combination; -1 for none.
int MatchHotkey(const std::array<THotkeySetting, kHotkeyCount> &hotkeys, int modifiers, int virtualKey);
// The entry whose key equals virtualKey, modifiers ignored; -1 for none or a zero key.
int MatchCtrlKey(const std::array<THotkeySetting, kHotkeyCount> &hotkeys, int virtualKey);
// The Windows virtual-key code of a Qt key (keypad digits when keypad is set); 0 for none.
int VirtualKeyOfQtKey(int qtKey, bool keypad);

} // namespace ferlio
