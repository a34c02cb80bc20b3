/*
 * Shows a message box and waits for the answer: the public functions choose icon, title number and
 * buttons, and showBox builds the box and runs it.
 */
#include "foundation/message_boxes.h"

#include "foundation/lang_strings.h"

#include <QMessageBox>

namespace ferlio {
namespace {

int showBox(QMessageBox::Icon icon, int titleNumber, const std::string &text, QWidget *owner,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QString::fromStdString(LangStrings(titleNumber)), QString::fromStdString(text),
                    buttons, owner);
    box.setWindowModality(Qt::ApplicationModal);
    // exec runs an event loop of its own, so timers and queued calls still run, and the program's
    // state may have changed when it returns.
    return box.exec();
}

} // namespace

bool AskYesNo(const std::string &text, QWidget *owner)
{
    // Closing the box without a choice counts as No.
    return showBox(QMessageBox::Question, 1, text, owner, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool AskYesNoInformation(const std::string &text, QWidget *owner)
{
    return showBox(QMessageBox::Information, 2, text, owner, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void ShowInfo(const std::string &text, QWidget *owner)
{
    showBox(QMessageBox::Information, 2, text, owner, QMessageBox::Ok);
}

} // namespace ferlio
