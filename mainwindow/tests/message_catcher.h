#pragma once

// Answers every message box that opens while it lives with the given button and keeps the texts,
// titles, icons and buttons, so that tests can drive code that shows ShowInfo or AskYesNo.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

namespace ferlio::testing {

class MessageCatcher {
public:
    explicit MessageCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts.push_back(box->text().toStdString());
            titles.push_back(box->windowTitle().toStdString());
            icons.push_back(box->icon());
            buttons.push_back(box->standardButtons());
            if (QAbstractButton *button = box->button(answer))
                button->click();
            else
                box->reject();
        });
        timer_.start();
    }

    std::vector<std::string> texts;
    std::vector<std::string> titles;
    std::vector<QMessageBox::Icon> icons;
    std::vector<QMessageBox::StandardButtons> buttons;

private:
    QTimer timer_;
};

} // namespace ferlio::testing
