#include "mainwindow/main_hotkeys.h"

#include "foundation/def_hotkeys.h"
#include "foundation/log.h"
#include "mainwindow/main_window.h"
#include "platform/hotkeys/global_hotkeys.h"

#include <QAction>
#include <Qt>

#include <algorithm>

namespace ferlio {

// Record and Hide All are tried before the volume steps.
const std::array<HotkeyAction, kHotkeyCount> kHotkeyActions = {{
    {HotkeyEntry::Play, MainCommand::Play, MainCommand::Play},
    {HotkeyEntry::Stop, MainCommand::Stop, MainCommand::Stop},
    {HotkeyEntry::Previous, MainCommand::Previous, MainCommand::Previous},
    {HotkeyEntry::Next, MainCommand::Next, MainCommand::Next},
    {HotkeyEntry::Mute, MainCommand::Mute, MainCommand::Mute},
    {HotkeyEntry::Record, MainCommand::Record, MainCommand::Record},
    // In the window the shortcut hides the windows only; the tray icon stays.
    {HotkeyEntry::HideAll, MainCommand::HideAll, MainCommand::Hide},
    {HotkeyEntry::IncreaseVolume, MainCommand::IncreaseVolume, MainCommand::IncreaseVolume},
    {HotkeyEntry::DecreaseVolume, MainCommand::DecreaseVolume, MainCommand::DecreaseVolume},
    {HotkeyEntry::Channel1, MainCommand::Channel1, MainCommand::Channel1},
    {HotkeyEntry::Channel2, MainCommand::Channel2, MainCommand::Channel2},
    {HotkeyEntry::Channel3, MainCommand::Channel3, MainCommand::Channel3},
    {HotkeyEntry::Channel4, MainCommand::Channel4, MainCommand::Channel4},
    {HotkeyEntry::Channel5, MainCommand::Channel5, MainCommand::Channel5},
    {HotkeyEntry::Channel6, MainCommand::Channel6, MainCommand::Channel6},
    {HotkeyEntry::Channel7, MainCommand::Channel7, MainCommand::Channel7},
    {HotkeyEntry::Channel8, MainCommand::Channel8, MainCommand::Channel8},
    {HotkeyEntry::Channel9, MainCommand::Channel9, MainCommand::Channel9},
    {HotkeyEntry::Channel10, MainCommand::Channel10, MainCommand::Channel10},
    {HotkeyEntry::PageUp, MainCommand::PageUp, MainCommand::PageUp},
    {HotkeyEntry::PageDown, MainCommand::PageDown, MainCommand::PageDown},
    {HotkeyEntry::TalkingClock, MainCommand::TalkingClock, MainCommand::TalkingClock},
}};

namespace {

template <typename Matches>
std::optional<HotkeyEntry> firstMatch(const std::array<THotkeySetting, kHotkeyCount> &hotkeys,
                                      Matches matches)
{
    for (const HotkeyAction &row : kHotkeyActions) {
        if (matches(hotkeys[static_cast<int>(row.entry)]))
            return row.entry;
    }
    return std::nullopt;
}

} // namespace

std::optional<HotkeyEntry> MatchHotkey(const std::array<THotkeySetting, kHotkeyCount> &hotkeys, int modifiers,
                                       int virtualKey)
{
    return firstMatch(hotkeys, [&](const THotkeySetting &h) {
        return (h.Modifiers != 0 || h.VirtualKey != 0) && h.Modifiers == modifiers &&
               h.VirtualKey == virtualKey;
    });
}

std::optional<HotkeyEntry> MatchCtrlKey(const std::array<THotkeySetting, kHotkeyCount> &hotkeys,
                                        int virtualKey)
{
    if (virtualKey == 0)
        return std::nullopt;
    return firstMatch(hotkeys, [&](const THotkeySetting &h) { return h.VirtualKey == virtualKey; });
}

MainCommand HotkeyCommand(HotkeyEntry entry, bool global)
{
    const auto row = std::find_if(kHotkeyActions.begin(), kHotkeyActions.end(),
                                  [entry](const HotkeyAction &a) { return a.entry == entry; });
    return global ? row->global : row->inWindow;
}

int VirtualKeyOfQtKey(int key, bool keypad)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 0x60 + (key - Qt::Key_0) : 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_Plus:
        return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus:
        return keypad ? 0x6D : 0xBD;
    case Qt::Key_Asterisk:
        return 0x6A;
    case Qt::Key_Slash:
        return keypad ? 0x6F : 0xBF;
    default:
        return 0;
    }
}

void TfrmMain::RegisterHotkeys()
{
    hotkeyIds_.fill(0);
    // Without an X connection the layer has logged why once.
    if (!hotkeys_ || !hotkeys_->available())
        return;
    // Ids follow the table; a combination another program holds stays without effect.
    std::vector<platform::GlobalHotkeys::Request> requests;
    std::vector<int> entries;
    for (int i = 0; i < kHotkeyCount; ++i) {
        const THotkeySetting &h = settings_.Hotkeys[i];
        if (h.Modifiers == 0 && h.VirtualKey == 0)
            continue;
        requests.push_back({i + 1, h.Modifiers, h.VirtualKey});
        entries.push_back(i);
    }
    // One wait for the X server for all of them: the grabs are made before the window shows.
    const std::vector<bool> held = hotkeys_->registerHotkeys(requests);
    int registered = 0;
    for (std::size_t n = 0; n < requests.size(); ++n) {
        const int i = entries[n];
        if (held[n])
            hotkeyIds_[i] = requests[n].id, ++registered;
        else
            WriteLog("RegisterHotkeys: " + std::string(DefHotkeys[i].Name) + " (" +
                     std::to_string(requests[n].modifiers) + "," + std::to_string(requests[n].virtualKey) +
                     ") is not available");
    }
    WriteLog("RegisterHotkeys: " + std::to_string(registered) + " global hotkeys registered");
}

void TfrmMain::UnregisterHotkeys()
{
    if (hotkeys_)
        hotkeys_->unregisterAll();
    hotkeyIds_.fill(0);
}

void TfrmMain::SetEnabledHotkeys(bool on)
{
    settings_.EnabledHotkeys = on;
    UnregisterHotkeys();
    if (on)
        RegisterHotkeys();
}

void TfrmMain::HotkeyPressed(int modifiers, int virtualKey)
{
    if (!settings_.EnabledHotkeys)
        return;
    if (const auto entry = MatchHotkey(settings_.Hotkeys, modifiers, virtualKey))
        Command(HotkeyCommand(*entry, true)).trigger();
}

bool TfrmMain::CtrlKeyPressed(int virtualKey)
{
    const auto entry = MatchCtrlKey(settings_.Hotkeys, virtualKey);
    if (!entry)
        return false;
    Command(HotkeyCommand(*entry, false)).trigger();
    return true;
}

} // namespace ferlio
