#pragma once

// The main window's hotkey table: what each entry of the hotkey array does, as a global hotkey
// (matched by its whole combination) and as an in-window Ctrl+key shortcut (matched by its key
// alone). Entries are tried in the table's order; the first match acts. Pure functions.

#include "foundation/def_hotkeys.h"
#include "mainwindow/main_command.h"
#include "mainwindow/main_settings.h"

#include <array>
#include <optional>

namespace ferlio {

struct HotkeyAction {
    HotkeyEntry entry;
    MainCommand global;
    MainCommand inWindow;
};

// Every entry once, in the order they are tried.
extern const std::array<HotkeyAction, kHotkeyCount> kHotkeyActions;

// The first entry in table order whose modifiers and key equal the combination.
std::optional<HotkeyEntry> MatchHotkey(const std::array<THotkeySetting, kHotkeyCount> &hotkeys, int modifiers,
                                       int virtualKey);
// The first entry in table order whose key equals virtualKey, modifiers ignored; none for a zero key.
std::optional<HotkeyEntry> MatchCtrlKey(const std::array<THotkeySetting, kHotkeyCount> &hotkeys,
                                        int virtualKey);
// What an entry triggers as a global hotkey or as an in-window shortcut.
MainCommand HotkeyCommand(HotkeyEntry entry, bool global);
// The Windows virtual-key code of a Qt key (keypad digits when keypad is set); 0 for none.
int VirtualKeyOfQtKey(int qtKey, bool keypad);

} // namespace ferlio
