/*
 * Supplies the one constant table from which the default hotkeys are read.
 */
#include "foundation/def_hotkeys.h"

namespace ferlio {

// Rows are tied to HotkeyEntry by position alone, so a row added or moved here needs the same
// change in the enum. A row too few would still compile and leave a zeroed entry at the end.
// Modifiers 3 is Alt (1) plus Ctrl (2).
const std::array<TDefHotkey, kHotkeyCount> DefHotkeys = {{
    {"Play", 3, 0x50, "Play/Pause"},
    {"Stop", 3, 0x53, "Stop"},
    {"Preview", 3, 0x25, "Preview"},
    {"Next", 3, 0x27, "Next"},
    {"Mute", 3, 0x4D, "Mute"},
    {"IncVol", 3, 0x26, "Increase Volume"},
    {"DecVol", 3, 0x28, "Decrease Volume"},
    {"Record", 3, 0x52, "Record"},
    {"HideAll", 3, 0x48, "Hide All"},
    {"Num1", 3, 0x61, "Channel 1"},
    {"Num2", 3, 0x62, "Channel 2"},
    {"Num3", 3, 0x63, "Channel 3"},
    {"Num4", 3, 0x64, "Channel 4"},
    {"Num5", 3, 0x65, "Channel 5"},
    {"Num6", 3, 0x66, "Channel 6"},
    {"Num7", 3, 0x67, "Channel 7"},
    {"Num8", 3, 0x68, "Channel 8"},
    {"Num9", 3, 0x69, "Channel 9"},
    {"Num0", 3, 0x60, "Channel 10"},
    {"PageUp", 3, 0x21, "Previous Page Radios"},
    {"PageDown", 3, 0x22, "Next Page Radios"},
    {"Clock", 3, 0x54, "Talking Clock"},
}};

} // namespace ferlio
