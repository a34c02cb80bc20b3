#pragma once

// The main window's commands. Each is one QAction of TfrmMain, bound once to its handler: the main
// menu shows those with a menu item, and the skin buttons, the hotkeys and the tray trigger them.
// A disabled action does not run (the menu disables the site items and a running update).

namespace ferlio {

enum class MainCommand {
    // In the main menu.
    Play,
    Stop,
    Pause,
    Previous,
    Next,
    Mute,
    OpenFiles,
    OpenDirectory,
    OpenLocation,
    SwitchMode,
    ShowPlayList,
    Recorder,
    Tasks,
    AlwaysOnTop,
    Proxy,
    Options,
    UpdateData,
    UpdateProgram,
    TalkingClock,
    AutoTalkingClock,
    AdjustTime,
    AutoShutDown,
    SubmitChannel,
    AskQuestion,
    WebRadioSite,
    Help,
    SponsorUs,
    About,
    HideAll,
    Hide,
    Show,
    Exit,
    // Only on the face and the keyboard.
    IncreaseVolume,
    DecreaseVolume,
    Record,
    PageUp,
    PageDown,
    Close,
    MainMenu,
    TreeMenu,
    // The ten number buttons, in order.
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
};

inline constexpr int kMainCommandCount = static_cast<int>(MainCommand::Channel10) + 1;

// The command of number button index (0 to 9).
constexpr MainCommand channelCommand(int index)
{
    return static_cast<MainCommand>(static_cast<int>(MainCommand::Channel1) + index);
}

} // namespace ferlio
