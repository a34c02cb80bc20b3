#pragma once

// The default global hotkeys, all Ctrl+Alt. Modifier bits: 1 Alt, 2 Ctrl, 4 Shift; keys are
// Windows virtual-key codes, as User.ini [Hotkeys] stores them ("modifiers,key").

#include <array>
#include <string_view>

namespace ferlio {

struct TDefHotkey {
    std::string_view Name;
    int Modifiers;
    int VirtualKey;
    std::string_view Caption;
};

extern const std::array<TDefHotkey, 22> DefHotkeys;

} // namespace ferlio
