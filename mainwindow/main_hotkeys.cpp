#include "mainwindow/main_hotkeys.h"

#include "foundation/def_hotkeys.h"
#include "foundation/log.h"
#include "mainwindow/main_window.h"
#include "platform/hotkeys/global_hotkeys.h"

#include <Qt>

namespace ferlio {

const std::array<int, kHotkeyCount> kHotkeyTestOrder = {0,  1,  2,  3,  4,  7,  8,  5,  6,  9,  10,
                                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

int MatchHotkey(const std::array<THotkeySetting, kHotkeyCount> &hotkeys, int modifiers, int virtualKey)
{
    for (int i : kHotkeyTestOrder) {
        const THotkeySetting &h = hotkeys[i];
        if ((h.Modifiers != 0 || h.VirtualKey != 0) && h.Modifiers == modifiers && h.VirtualKey == virtualKey)
            return i;
    }
    return -1;
}

int MatchCtrlKey(const std::array<THotkeySetting, kHotkeyCount> &hotkeys, int virtualKey)
{
    if (virtualKey == 0)
        return -1;
    for (int i : kHotkeyTestOrder) {
        if (hotkeys[i].VirtualKey == virtualKey)
            return i;
    }
    return -1;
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
    int registered = 0;
    for (int i = 0; i < kHotkeyCount; ++i) {
        const THotkeySetting &h = settings_.Hotkeys[i];
        if (h.Modifiers == 0 && h.VirtualKey == 0)
            continue;
        // Ids follow the table; a combination another program holds stays without effect.
        const int id = i + 1;
        if (hotkeys_->registerHotkey(id, h.Modifiers, h.VirtualKey))
            hotkeyIds_[i] = id, ++registered;
        else
            WriteLog("RegisterHotkeys: " + std::string(DefHotkeys[i].Name) + " (" +
                     std::to_string(h.Modifiers) + "," + std::to_string(h.VirtualKey) + ") is not available");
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

namespace {

// The action of an entry; HideAll differs between the hotkey and the in-window shortcut.
void runHotkeyEntry(TfrmMain &w, int entry, bool global)
{
    switch (entry) {
    case 0:
        w.nPlayClick();
        break;
    case 1:
        w.nStopClick();
        break;
    case 2:
        w.nPreviewClick();
        break;
    case 3:
        w.nNextClick();
        break;
    case 4:
        w.nMuteClick();
        break;
    case 5:
        w.nIncVolClick();
        break;
    case 6:
        w.nDecVolClick();
        break;
    case 7:
        w.ToggleRecord();
        break;
    case 8:
        global ? w.nHideAllClick() : w.nHideClick();
        break;
    case 19:
        w.PageUp();
        break;
    case 20:
        w.PageDown();
        break;
    case 21:
        w.nTalkingClockClick();
        break;
    default:
        if (entry >= 9 && entry <= 18)
            w.PlayNumberButton(entry - 9);
        break;
    }
}

} // namespace

void TfrmMain::HotkeyPressed(int modifiers, int virtualKey)
{
    if (!settings_.EnabledHotkeys)
        return;
    const int entry = MatchHotkey(settings_.Hotkeys, modifiers, virtualKey);
    if (entry >= 0)
        runHotkeyEntry(*this, entry, true);
}

bool TfrmMain::CtrlKeyPressed(int virtualKey)
{
    const int entry = MatchCtrlKey(settings_.Hotkeys, virtualKey);
    if (entry < 0)
        return false;
    runHotkeyEntry(*this, entry, false);
    return true;
}

} // namespace ferlio
