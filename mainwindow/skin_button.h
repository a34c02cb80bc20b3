#pragma once

// The buttons of the main window's face, in the order of kMainFormButtons (their names in the
// skin's [MainForm] section): the ten channel number buttons first, then the commands.

namespace ferlio {

enum class SkinButton {
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Num10,
    PageUp,
    PageDown,
    MainMenu,
    Hide,
    Close,
    Record,
    OpenFile,
    PlayListForm,
    Mute,
    Previous,
    Stop,
    Pause,
    Play,
    Next,
    AddVolume,
    DecVolume,
    Mp3,
    About,
    Website,
    VoiceClock,
    Multi,
};

constexpr int kSkinButtonCount = static_cast<int>(SkinButton::Multi) + 1;

constexpr SkinButton skinButtonAt(int index)
{
    return static_cast<SkinButton>(index);
}

// The channel number button's place 0..9 on the page, or -1 for a command button.
constexpr int numberButtonIndex(SkinButton button)
{
    const int index = static_cast<int>(button);
    return index <= static_cast<int>(SkinButton::Num10) ? index : -1;
}

} // namespace ferlio
