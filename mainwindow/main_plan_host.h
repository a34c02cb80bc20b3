#pragma once

// What the task window asks of the main window: the channel tree as a menu, a message box and the
// program's clock.

#include "channels/playlist_window.h"
#include "mainwindow/plan_window.h"

#include "mainwindow/main_window.h"
#include "mainwindow/plan_host.h"
#include "mainwindow/program_clock.h"
#include <QMessageBox>

namespace ferlio {

class MainPlanHost : public TPlanHost {
public:
    explicit MainPlanHost(TfrmMain &main) : m_(main) {}

    void BuildTreeMenu(QMenu &menu, const std::function<void(int id)> &onClick) override
    {
        m_.PlayList().Commands().BuildTreeMenu(menu, onClick);
    }
    void ShowMessage(const std::string &text, const std::string &caption) override
    {
        QMessageBox box(QMessageBox::Information, QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::Ok, m_.TaskWindow());
        box.exec();
    }
    platform::DateTime Now() override { return m_.Clock().Now(); }

private:
    TfrmMain &m_;
};

} // namespace ferlio
