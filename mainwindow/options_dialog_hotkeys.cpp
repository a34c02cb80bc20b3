// The hotkey page of the options dialog: the combination texts of the rows and the field that
// captures a combination from the keyboard.

#include "foundation/shared_routines.h"
#include "mainwindow/main_hotkeys.h"
#include "mainwindow/main_settings.h"
#include "mainwindow/options_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace ferlio {
namespace {

constexpr int kVkBack = 0x08, kVkReturn = 0x0D, kVkF1 = 0x70, kVkF12 = 0x7B;

// ShiftToText ends Shift without " + ", which the split on Apply would join to the key's name
// and lose the hotkey; the rows use the capture field's form.
std::string modifierText(int modifiers)
{
    return ReplaceAll(ShiftToText(modifiers), "Shift ", "Shift + ");
}

} // namespace

void TfrmOptions::loadHotkeyTexts(const MainSettings &settings)
{
    for (int i = 0; i < kHotkeyCount && i < lvHotkeys->topLevelItemCount(); ++i) {
        const THotkeySetting &h = settings.Hotkeys[i];
        std::string combination =
            h.Modifiers != 0 || h.VirtualKey != 0 ? modifierText(h.Modifiers) + KeyToText(h.VirtualKey) : "";
        lvHotkeys->topLevelItem(i)->setText(1, QString::fromStdString(combination));
    }
}

void TfrmOptions::readHotkeyTexts(MainSettings &settings) const
{
    for (int i = 0; i < kHotkeyCount && i < lvHotkeys->topLevelItemCount(); ++i) {
        THotkeySetting &h = settings.Hotkeys[i];
        std::string text = lvHotkeys->topLevelItem(i)->text(1).toStdString();
        h = {};
        const std::string separator = " + ";
        size_t at;
        while (!text.empty() && (at = text.find(separator)) != std::string::npos) {
            h.Modifiers |= TextToShift(text.substr(0, at));
            text.erase(0, at + separator.size());
        }
        if (!text.empty())
            h.VirtualKey = TextToKey(text);
    }
}

bool TfrmOptions::hotkeyKeyPress(QKeyEvent *event)
{
    const int key = VirtualKeyOfQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
    if (key == kVkBack) {
        edtHotkey->clear();
    } else if (key == kVkReturn) {
        btnHotkey->click();
    } else {
        const Qt::KeyboardModifiers held = event->modifiers();
        std::string prefix;
        if (held & Qt::ControlModifier)
            prefix += "Ctrl + ";
        if (held & Qt::AltModifier)
            prefix += "Alt + ";
        if (held & Qt::ShiftModifier)
            prefix += "Shift + ";
        if (prefix.empty() && (key < kVkF1 || key > kVkF12))
            prefix = "Ctrl + Alt + ";
        edtHotkey->setText(QString::fromStdString(prefix + KeyToText(key)));
    }
    return true; // typed characters never reach the field
}

void TfrmOptions::hotkeyKeyRelease()
{
    if (edtHotkey->text().endsWith(' '))
        edtHotkey->clear();
}

void TfrmOptions::btnHotkeyClick()
{
    if (QTreeWidgetItem *row = lvHotkeys->currentItem())
        row->setText(1, edtHotkey->text());
    lvHotkeys->setFocus();
    btnApply->setEnabled(true);
}

} // namespace ferlio
