#pragma once

// Windows virtual-key codes, as User.ini [Hotkeys] stores them, mapped to X keysyms. Covers the keys
// the hotkey texts can name: letters, digits, navigation keys, the numeric keypad, F1 to F24 and the
// punctuation keys of a US layout.

#include <cstdint>

namespace platform {

// Hotkey modifier bits, as stored: 1 Alt, 2 Ctrl, 4 Shift, 8 the Windows (Super) key.
enum HotkeyModifier : int { ModAlt = 1, ModCtrl = 2, ModShift = 4, ModWin = 8 };

// The keysym of a virtual key; 0 for a key without one.
std::uint32_t keysymForVirtualKey(int virtualKey);

} // namespace platform
