#include "mainwindow/main_settings.h"

#include "foundation/def_hotkeys.h"
#include "foundation/lang_messages.h"
#include "foundation/log.h"
#include "foundation/shared_routines.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ferlio {

namespace fs = std::filesystem;

namespace {

constexpr const char *kPlayer = "Player";
constexpr const char *kOptions = "Options";
constexpr const char *kMain = "frmMain";
constexpr const char *kPlayList = "frmPlayList";

std::optional<int> readOptionalInt(const platform::IniFile &ini, const char *section, const char *key)
{
    if (!ini.valueExists(section, key))
        return std::nullopt;
    // A value that is no number counts as missing: the window places itself.
    constexpr int kNoNumber = -0x7fffffff;
    int value = ini.readInteger(section, key, kNoNumber);
    if (value == kNoNumber)
        return std::nullopt;
    return value;
}

DateTime readTime(const platform::IniFile &ini, const char *section, const char *key, DateTime def)
{
    return IniTextToTime(ini.readString(section, key, ""), def);
}

// The decimal number a text holds, or def.
int parseInt(const std::string &text, int def)
{
    std::string s = text;
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    if (s.empty())
        return def;
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(s.c_str(), &end, 10);
    if (*end != 0 || errno != 0 || value < -0x7fffffffL || value > 0x7fffffffL)
        return def;
    return static_cast<int>(value);
}

} // namespace

std::array<THotkeySetting, kHotkeyCount> MainSettings::DefaultHotkeys()
{
    std::array<THotkeySetting, kHotkeyCount> result;
    for (int i = 0; i < kHotkeyCount; ++i)
        result[i] = {DefHotkeys[i].Modifiers, DefHotkeys[i].VirtualKey};
    return result;
}

void ResolveWindowDefaults(MainSettings &s, const WindowDefaultsInput &in)
{
    if (!s.MainLeft)
        s.MainLeft = in.workLeft + (in.workWidth - 2 * in.mainWidth) / 2;
    if (!s.MainTop)
        s.MainTop = in.workTop + (in.workHeight - in.mainHeight) / 2;
    // A stored Left near the end of the int range must not wrap round.
    if (!s.PlayListLeft)
        s.PlayListLeft = int(std::clamp<int64_t>(int64_t(*s.MainLeft) + in.mainWidth, INT_MIN, INT_MAX));
    if (!s.PlayListTop)
        s.PlayListTop = *s.MainTop;
    if (!s.PlayListWidth)
        s.PlayListWidth = in.mainWidth + 30;
    if (!s.PlayListHeight)
        s.PlayListHeight = in.mainHeight;
}

std::vector<std::string> SettingsFaults(const platform::IniFile &userIni, const std::string &appFolder,
                                        const std::string &dataFolder)
{
    std::vector<std::string> texts;
    if (!userIni.usable())
        texts.push_back(LangMessage("SettingsUnreadable",
                                    "The settings file %s cannot be read. It is kept as it is, and Ferlio "
                                    "runs with the default settings.",
                                    {userIni.path()}));
    for (const std::string &folder : {appFolder, dataFolder}) {
        std::error_code ec;
        if (fs::is_directory(folder, ec) && !platform::folderWritable(folder)) {
            texts.push_back(
                LangMessage("FolderReadOnly",
                            "The folder %s is read-only. Channels play, but changes to channels "
                            "and settings cannot be saved.",
                            {folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder}));
            break;
        }
    }
    return texts;
}

void CopyUserIniOnFirstStart(const std::string &ferlioIni, const std::string &userIni)
{
    std::error_code ec;
    if (fs::exists(userIni, ec))
        return;
    // A link that leads nowhere yet is kept, as every later save keeps it.
    const std::optional<std::string> target = platform::writeTarget(userIni);
    if (!target)
        return;
    if (!fs::copy_file(ferlioIni, *target, fs::copy_options::overwrite_existing, ec)) {
        WriteLog("CopyUserIni(" + ferlioIni + "): " + ec.message(), true);
        return;
    }
    // The shipped file may be read-only; the user's copy never is.
    fs::permissions(*target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
}

void MergeUpdateKeys(const platform::IniFile &ferlioIni, platform::IniFile &userIni,
                     const std::string &language)
{
    const std::string keys[] = {"data_" + language, "bin", "dll", "sound"};
    userIni.beginBatch();
    for (const std::string &key : keys) {
        if (!userIni.valueExists("Update", key))
            userIni.writeString("Update", key, ferlioIni.readString("Update", key, ""));
    }
    userIni.endBatch();
}

std::array<THotkeySetting, kHotkeyCount> LoadHotkeySettings(const platform::IniFile &ini)
{
    std::array<THotkeySetting, kHotkeyCount> result;
    for (int i = 0; i < kHotkeyCount; ++i) {
        const TDefHotkey &def = DefHotkeys[i];
        const std::string name(def.Name);
        const std::string value = ini.readString("Hotkeys", name, "");
        if (value.empty() && ini.valueExists("Hotkeys", name)) {
            result[i] = {0, 0};
            continue;
        }
        if (value.empty()) {
            result[i] = {def.Modifiers, def.VirtualKey};
            continue;
        }
        const size_t comma = value.find(',');
        const std::string before = value.substr(0, comma);
        const std::string after = comma == std::string::npos ? std::string() : value.substr(comma + 1);
        result[i] = {parseInt(before, def.Modifiers), parseInt(after, def.VirtualKey)};
    }
    return result;
}

MainSettings LoadMainSettings(const platform::IniFile &ini)
{
    MainSettings s;
    s.RootNodeIndex = ini.readInteger(kPlayer, "RootNodeIndex", s.RootNodeIndex);
    s.SelectNodeIndex = ini.readInteger(kPlayer, "SelectNodeIndex", s.SelectNodeIndex);
    s.SelectItemIndex = ini.readInteger(kPlayer, "SelectItemIndex", s.SelectItemIndex);
    s.CurPlayID = ini.readInteger(kPlayer, "CurPlayID", s.CurPlayID);
    s.CurUserUrl = ini.readString(kPlayer, "CurUserUrl", "");
    s.Volume = ini.readInteger(kPlayer, "Volume", s.Volume);
    s.Balance = ini.readInteger(kPlayer, "Balance", s.Balance);

    s.AlwaysOnTop = ini.readBool(kOptions, "AlwaysOnTop", s.AlwaysOnTop);
    s.TimingShutDown = ini.readBool(kOptions, "TimingShutDown", s.TimingShutDown);
    s.ShutDownTime = readTime(ini, kOptions, "ShutDownTime", s.ShutDownTime);
    s.EnabledHotkeys = ini.readBool(kOptions, "EnabledHotkeys", s.EnabledHotkeys);
    s.Reconnection.Reconnect = ini.readBool(kOptions, "Reconnect", s.Reconnection.Reconnect);
    s.Reconnection.RetryNum = ini.readInteger(kOptions, "RetryNum", s.Reconnection.RetryNum);
    s.Reconnection.RetryDelay = ini.readInteger(kOptions, "RetryDelay", s.Reconnection.RetryDelay);
    s.ShowHint = ini.readBool(kOptions, "ShowHint", s.ShowHint);
    s.EnableSound = ini.readBool(kOptions, "EnableSound", s.EnableSound);
    s.AutoUpdate = ini.readBool(kOptions, "AutoUpdate", s.AutoUpdate);
    s.AutoPlay = ini.readBool(kOptions, "AutoPlay", s.AutoPlay);
    s.AutoHide = ini.readBool(kOptions, "AutoHide", s.AutoHide);
    s.VideoFormVisible = ini.readBool(kOptions, "VideoFormVisible", s.VideoFormVisible);
    s.EnabledAnimate = ini.readBool(kOptions, "EnabledAnimate", s.EnabledAnimate);
    s.TrayIconVisible = ini.readBool(kOptions, "TrayIconVisible", s.TrayIconVisible);
    s.TrayClickTree = ini.readBool(kOptions, "TrayClickTree", s.TrayClickTree);
    s.TimingPlay = ini.readBool(kOptions, "TimingPlay", s.TimingPlay);
    s.TimingPlayTime = readTime(ini, kOptions, "TimingPlayTime", s.TimingPlayTime);
    s.TimingRecord = ini.readBool(kOptions, "TimingRecord", s.TimingRecord);
    s.TimingRecordStartTime = readTime(ini, kOptions, "TimingRecordStartTime", s.TimingRecordStartTime);
    s.TimingRecordEndTime = readTime(ini, kOptions, "TimingRecordEndTime", s.TimingRecordEndTime);
    s.AutoTalkClock = ini.readBool(kOptions, "AutoTalkClock", s.AutoTalkClock);
    s.TalkClockInterval = ini.readInteger(kOptions, "TalkClockInterval", s.TalkClockInterval);
    s.MuteTalkClock = ini.readBool(kOptions, "MuteTalkClock", s.MuteTalkClock);
    s.NotShowCloseForm = ini.readBool(kOptions, "NotShowCloseForm", s.NotShowCloseForm);
    if (ini.valueExists(kOptions, "CloseToTray"))
        s.CloseToTray = ini.readBool(kOptions, "CloseToTray", s.CloseToTray);

    s.MainLeft = readOptionalInt(ini, kMain, "Left");
    s.MainTop = readOptionalInt(ini, kMain, "Top");
    s.SkinName = ReadSkinName(ini);
    s.PlayListLeft = readOptionalInt(ini, kPlayList, "Left");
    s.PlayListTop = readOptionalInt(ini, kPlayList, "Top");
    s.PlayListWidth = readOptionalInt(ini, kPlayList, "Width");
    s.PlayListHeight = readOptionalInt(ini, kPlayList, "Height");
    s.PlayListVisible = ini.readBool(kPlayList, "Visible", s.PlayListVisible);
    s.TreeVisible = ini.readBool(kPlayList, "TreeVisible", s.TreeVisible);
    s.ClickMode = ini.readBool(kPlayList, "ClickMode", s.ClickMode);

    s.CurLng = ini.readString("Language", "CurLng", "");
    s.Hotkeys = LoadHotkeySettings(ini);
    return s;
}

std::string ReadSkinName(const platform::IniFile &userIni)
{
    const std::string name = userIni.readString("Skin", "SkinName", "");
    return name.empty() ? "Default" : name;
}

void SaveHotkeySettings(platform::IniFile &ini, const std::array<THotkeySetting, kHotkeyCount> &hotkeys)
{
    for (int i = 0; i < kHotkeyCount; ++i)
        ini.writeString("Hotkeys", std::string(DefHotkeys[i].Name),
                        std::to_string(hotkeys[i].Modifiers) + "," + std::to_string(hotkeys[i].VirtualKey));
}

bool SaveMainSettings(platform::IniFile &ini, const MainSettings &s)
{
    // Read before the batch: CloseToTray is written only when the user changed it.
    const bool storedCloseToTray = ini.readBool(kOptions, "CloseToTray", true);
    auto writeOptional = [&](const char *section, const char *key, const std::optional<int> &value) {
        if (value)
            ini.writeInteger(section, key, *value);
    };
    auto writeTime = [&](const char *key, DateTime value) {
        ini.writeString(kOptions, key, TimeToIniText(value));
    };

    ini.beginBatch();
    writeOptional(kMain, "Left", s.MainLeft);
    writeOptional(kMain, "Top", s.MainTop);
    writeOptional(kPlayList, "Left", s.PlayListLeft);
    writeOptional(kPlayList, "Top", s.PlayListTop);
    writeOptional(kPlayList, "Width", s.PlayListWidth);
    writeOptional(kPlayList, "Height", s.PlayListHeight);
    ini.writeBool(kPlayList, "Visible", s.PlayListVisible);
    ini.writeBool(kPlayList, "TreeVisible", s.TreeVisible);
    ini.writeBool(kPlayList, "ClickMode", s.ClickMode);

    ini.writeInteger(kPlayer, "RootNodeIndex", s.RootNodeIndex);
    ini.writeInteger(kPlayer, "SelectNodeIndex", s.SelectNodeIndex);
    ini.writeInteger(kPlayer, "SelectItemIndex", s.SelectItemIndex);
    ini.writeInteger(kPlayer, "CurPlayID", s.CurPlayID);
    if (s.CurPlayID == 0)
        ini.writeString(kPlayer, "CurUserUrl", s.CurUserUrl);
    ini.writeInteger(kPlayer, "Volume", s.Volume);
    ini.writeInteger(kPlayer, "Balance", s.Balance);

    ini.writeBool(kOptions, "AlwaysOnTop", s.AlwaysOnTop);
    ini.writeBool(kOptions, "TimingShutDown", s.TimingShutDown);
    writeTime("ShutDownTime", s.ShutDownTime);
    ini.writeBool(kOptions, "EnabledHotkeys", s.EnabledHotkeys);
    ini.writeBool(kOptions, "Reconnect", s.Reconnection.Reconnect);
    ini.writeInteger(kOptions, "RetryNum", s.Reconnection.RetryNum);
    ini.writeInteger(kOptions, "RetryDelay", s.Reconnection.RetryDelay);
    ini.writeBool(kOptions, "ShowHint", s.ShowHint);
    ini.writeBool(kOptions, "EnableSound", s.EnableSound);
    ini.writeBool(kOptions, "AutoUpdate", s.AutoUpdate);
    ini.writeBool(kOptions, "AutoPlay", s.AutoPlay);
    ini.writeBool(kOptions, "AutoHide", s.AutoHide);
    ini.writeBool(kOptions, "VideoFormVisible", s.VideoFormVisible);
    ini.writeBool(kOptions, "TrayIconVisible", s.TrayIconVisible);
    ini.writeBool(kOptions, "TrayClickTree", s.TrayClickTree);
    ini.writeBool(kOptions, "EnabledAnimate", s.EnabledAnimate);
    ini.writeBool(kOptions, "TimingPlay", s.TimingPlay);
    writeTime("TimingPlayTime", s.TimingPlayTime);
    ini.writeBool(kOptions, "TimingRecord", s.TimingRecord);
    writeTime("TimingRecordStartTime", s.TimingRecordStartTime);
    writeTime("TimingRecordEndTime", s.TimingRecordEndTime);
    ini.writeBool(kOptions, "AutoTalkClock", s.AutoTalkClock);
    ini.writeInteger(kOptions, "TalkClockInterval", s.TalkClockInterval);
    ini.writeBool(kOptions, "MuteTalkClock", s.MuteTalkClock);
    ini.writeBool(kOptions, "NotShowCloseForm", s.NotShowCloseForm);
    if (storedCloseToTray != s.CloseToTray)
        ini.writeBool(kOptions, "CloseToTray", s.CloseToTray);

    ini.writeString("Skin", "SkinName", s.SkinName);
    ini.writeString("Language", "CurLng", s.CurLng);
    SaveHotkeySettings(ini, s.Hotkeys);
    return ini.endBatch();
}

std::string TimeToIniText(DateTime time)
{
    double fraction = time - std::floor(time);
    long long seconds = std::llround(fraction * 86400.0) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

DateTime IniTextToTime(const std::string &text, DateTime def)
{
    constexpr DateTime kNoTime = -1e9;
    DateTime value = StrToDateTimeDefEx(text, kNoTime);
    if (value == kNoTime)
        return def;
    return value - std::floor(value);
}

} // namespace ferlio
