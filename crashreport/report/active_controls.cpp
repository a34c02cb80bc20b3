#include "crashreport/report/active_controls.h"

#include "crashreport/os/screen.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace crashtrap {

namespace {

// "ferlio::TfrmOptions" is named as the program names it, TfrmOptions.
std::string className(const QObject *object)
{
    const std::string name = object->metaObject()->className();
    const auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// The UTF-8 text cut after `count` characters.
std::string firstCharacters(const std::string &text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

std::string controlText(const QWidget *w)
{
    if (qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w))
        return ReportedControlText({}, true, false);
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return ReportedControlText(edit->text().toStdString(), false,
                                   edit->echoMode() == QLineEdit::Password ||
                                       edit->echoMode() == QLineEdit::PasswordEchoOnEdit);
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    else if (const auto *label = qobject_cast<const QLabel *>(w))
        text = label->text();
    else if (const auto *box = qobject_cast<const QComboBox *>(w))
        text = box->currentText();
    else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        text = spin->text();
    else
        text = w->windowTitle();
    return ReportedControlText(text.toStdString(), false, false);
}

// This program's window among the X windows from the focus window up; when the program's windows are
// not X windows (no display, another platform), the window it holds active.
QWidget *ownFocusWindow(const std::vector<std::uint64_t> &chain)
{
    if (QGuiApplication::platformName() != "xcb")
        return QApplication::activeWindow();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->internalWinId() &&
            std::find(chain.begin(), chain.end(), static_cast<std::uint64_t>(window->internalWinId())) !=
                chain.end())
            return window;
    return nullptr;
}

} // namespace

std::string ReportedWindowText(const std::string &text)
{
    std::string out;
    bool inRun = false;
    for (char c : text) {
        const bool control = static_cast<unsigned char>(c) < 32;
        if (!control)
            out += c;
        else if (!inRun)
            out += ' ';
        inRun = control;
    }
    return firstCharacters(out, 256);
}

std::string ReportedControlText(const std::string &text, bool multiLine, bool password)
{
    if (multiLine)
        return {};
    const std::string shown = ReportedWindowText(text);
    if (!password)
        return shown;
    std::string stars;
    for (char c : shown)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            stars += '*';
    return stars;
}

TActiveControls ReadActiveControls(const TGuiThreadRunner &onGuiThread)
{
    TActiveControls out;
    const std::optional<TInputFocus> focus = os::CurrentInputFocus();
    bool own = false;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && onGuiThread) {
        const std::vector<std::uint64_t> chain = focus ? focus->Chain : std::vector<std::uint64_t> {};
        onGuiThread([&] {
            QWidget *window = ownFocusWindow(chain);
            if (!window)
                return;
            own = true;
            out.FormClass = className(window);
            out.FormText = ReportedWindowText(window->windowTitle().toStdString());
            const QWidget *control = window->focusWidget() ? window->focusWidget() : window;
            out.ControlClass = className(control);
            out.ControlText = controlText(control);
        });
    }
    // The title as the window shows it (the X server's, which the platform may have added to).
    if (own && focus && !focus->TopLevel.Title.empty())
        out.FormText = ReportedWindowText(focus->TopLevel.Title);
    if (!own && focus) {
        out.FormClass = focus->TopLevel.Class;
        out.FormText = ReportedWindowText(focus->TopLevel.Title);
        out.ControlClass = focus->Focus.Class;
        out.ControlText = ReportedControlText(focus->Focus.Title, false, false);
    }
    return out;
}

} // namespace crashtrap
