#pragma once

// The main window's settings as User.ini holds them: read once at start, written once at exit
// (and before a program upgrade). Fields are named after their keys; each default is the one a
// missing key takes. Booleans are stored "1"/"0", times of day as "h:nn:ss" (24 hours), hotkeys as
// "modifiers,key" in decimal. A value of the wrong type takes the key's default. Main thread.

#include "foundation/def_hotkeys.h"
#include "platform/fs/date_time.h"
#include "video/reconnect_settings.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}

namespace ferlio {

using platform::DateTime;

// One entry of the hotkey array, indexed by HotkeyEntry. Modifier bits: 1 Alt, 2 Ctrl, 4 Shift;
// VirtualKey is a Windows virtual-key code. Both zero: the hotkey is off.
struct THotkeySetting {
    int Modifiers = 0;
    int VirtualKey = 0;
    bool operator==(const THotkeySetting &) const = default;
};

struct MainSettings {
    // [Player]
    int RootNodeIndex = -1;
    int SelectNodeIndex = -1;
    int SelectItemIndex = 0;
    int CurPlayID = 0;
    std::string CurUserUrl; // written only when CurPlayID is 0
    int Volume = 100;       // 0..100
    int Balance = 0;        // -100..100

    // [Options]
    bool AlwaysOnTop = false;
    bool TimingShutDown = false;
    DateTime ShutDownTime = 0;
    bool EnabledHotkeys = true;
    ReconnectSettings Reconnection; // Reconnect, RetryNum, RetryDelay
    bool ShowHint = true;
    bool EnableSound = false;
    bool AutoUpdate = true;
    bool AutoPlay = false;
    bool AutoHide = false;
    bool VideoFormVisible = true;
    bool EnabledAnimate = false;
    bool TrayIconVisible = true;
    bool TrayClickTree = false;
    bool TimingPlay = false;
    DateTime TimingPlayTime = 0;
    bool TimingRecord = false;
    DateTime TimingRecordStartTime = 0;
    DateTime TimingRecordEndTime = 0;
    bool AutoTalkClock = false;
    int TalkClockInterval = 60; // minutes
    bool MuteTalkClock = false;
    bool NotShowCloseForm = false;
    bool CloseToTray = true; // read only when the key exists; written only when it changed

    // [frmMain] Left, Top; [frmPlayList] Left, Top, Width, Height. Empty when the key is missing:
    // the windows place themselves (ResolveWindowDefaults).
    std::optional<int> MainLeft, MainTop;
    std::optional<int> PlayListLeft, PlayListTop, PlayListWidth, PlayListHeight;
    bool PlayListVisible = true; // [frmPlayList] Visible
    bool TreeVisible = true;
    bool ClickMode = true;

    // [Skin]
    std::string SkinName = "Default";
    // [Language] CurLng: chosen before the settings are read; only written here.
    std::string CurLng;

    // [Hotkeys], one per DefHotkeys entry.
    std::array<THotkeySetting, kHotkeyCount> Hotkeys = DefaultHotkeys();

    static std::array<THotkeySetting, kHotkeyCount> DefaultHotkeys();
};

// The work area and the main window's size, for the geometry that a missing key leaves open.
struct WindowDefaultsInput {
    int workLeft = 0, workTop = 0, workWidth = 0, workHeight = 0;
    int mainWidth = 0, mainHeight = 0;
};

// Fills the missing geometry: the main window centred as (work width - 2 x main width) div 2 and
// (work height - main height) div 2, the playlist window beside its right edge, main width + 30
// wide and as high as the main window.
void ResolveWindowDefaults(MainSettings &settings, const WindowDefaultsInput &input);

// First start: copies Ferlio.ini to User.ini when User.ini does not exist, leaving the copy
// writable. Failures are ignored, with a log line.
void CopyUserIniOnFirstStart(const std::string &ferlioIni, const std::string &userIni);

// The [Update] keys "data_<language>", "bin", "dll" and "sound" that User.ini lacks are copied from
// Ferlio.ini (empty when it lacks them too); a key User.ini has is kept, even empty.
void MergeUpdateKeys(const platform::IniFile &ferlioIni, platform::IniFile &userIni,
                     const std::string &language);

// Reads every key of the table; a missing or wrongly typed value takes its default. CurLng is
// not read (the language choice did).
MainSettings LoadMainSettings(const platform::IniFile &userIni);
// The skin's name as LoadMainSettings reads it.
std::string ReadSkinName(const platform::IniFile &userIni);
// The [Hotkeys] rules: a missing key gives the table's default; a key present but empty turns the
// hotkey off; each part that is not a number gives that part's default.
std::array<THotkeySetting, kHotkeyCount> LoadHotkeySettings(const platform::IniFile &userIni);

// Writes every key in the exit order, in one save. Returns false on failure, with a log line.
bool SaveMainSettings(platform::IniFile &userIni, const MainSettings &settings);
void SaveHotkeySettings(platform::IniFile &userIni, const std::array<THotkeySetting, kHotkeyCount> &hotkeys);

// What the user must be told at start, one text each: a User.ini that cannot be read (it is kept
// and the defaults are used) and an application or data folder where nothing can be saved.
std::vector<std::string> SettingsFaults(const platform::IniFile &userIni, const std::string &appFolder,
                                        const std::string &dataFolder);

// "h:nn:ss" of a time of day, and back (def when the text is no time; a date part is dropped).
std::string TimeToIniText(DateTime time);
DateTime IniTextToTime(const std::string &text, DateTime def);

} // namespace ferlio
