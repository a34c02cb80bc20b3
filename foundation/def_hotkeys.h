#pragma once

// The default global hotkeys, all Ctrl+Alt. Modifier bits: 1 Alt, 2 Ctrl, 4 Shift; keys are
// Windows virtual-key codes, as User.ini [Hotkeys] stores them ("modifiers,key").

#include <array>
#include <string_view>

namespace ferlio {

// The entries of the hotkey array, in the order of DefHotkeys and of User.ini [Hotkeys].
enum class HotkeyEntry {
    Play,
    Stop,
    Previous,
    Next,
    Mute,
    IncreaseVolume,
    DecreaseVolume,
    Record,
    HideAll,
    Channel1,
    Channel2,
    Channel3,
    Channel4,
    Channel5,
    Channel6,
    Channel7,
    Channel8,
    Channel9,
    Channel10,
    PageUp,
    PageDown,
    TalkingClock,
};

inline constexpr int kHotkeyCount = static_cast<int>(HotkeyEntry::TalkingClock) + 1;

struct TDefHotkey {
    std::string_view Name;
    int Modifiers;
    int VirtualKey;
    std::string_view Caption;
};

// Indexed by HotkeyEntry.
extern const std::array<TDefHotkey, kHotkeyCount> DefHotkeys;

} // namespace ferlio
