// TfrmMain's share of the self-upgrade: the version label that offers it, and the upgrade itself
// with the main window's boxes and shut-down.

#include "mainwindow/main_window.h"

#include "foundation/lang_strings.h"
#include "foundation/message_boxes.h"
#include "foundation/open_url.h"
#include "mainwindow/upgrade.h"
#include "platform/process/processes.h"
#include "update/site_locations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace ferlio {
namespace {

// Index of the language string that takes the version number.
enum : int { kUpgradeTo = 142 };

// Clicks on the version label.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject *parent, std::function<void()> onClick)
        : QObject(parent), onClick_(std::move(onClick))
    {
    }

protected:
    // A left-button release runs the handler and is consumed, so the label does not see it. Other
    // events return false and go on to the label as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            onClick_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> onClick_;
};

} // namespace

void TfrmMain::setUpUpgrade()
{
    // These are the defaults. StartUpgrade reads both hooks at the time of the call, so one
    // replaced after construction takes effect.
    AskUpgrade = [this](const std::string &text) { return AskYesNoInformation(text, this); };
    StartProgram = [](const std::string &program, const std::vector<std::string> &args) {
        return platform::startDetached(program, args);
    };
    // The filter is a child of the label and is deleted with it.
    lblVersion->installEventFilter(new ClickFilter(lblVersion, [this] { lblVersionClick(); }));
    lblVersion->setCursor(Qt::PointingHandCursor);
}

void TfrmMain::StartUpgrade(bool forced)
{
    // The namespace selects the free function, which gets the window's boxes, its shut-down and
    // the program start as hooks.
    ferlio::StartUpgrade(forced,
                         {[this](const std::string &text) { ShowInfo(text, this); }, AskUpgrade,
                          [this] { ShutdownApplication(); }, StartProgram, [] { QCoreApplication::quit(); }});
}

void TfrmMain::ShowUpgradeLabel()
{
    lblVersion->setText(QString::fromStdString(LangFormat(kUpgradeTo, {DownloadedProgramVersion()})));
    lblVersion->adjustSize();
    // Placed from the bottom right corner, so adjustSize must have fitted the label to its new
    // text first. In a window of 400 by 200 a label of 100 by 16 goes to x = 400 - 100 - 20 = 280
    // and y = 200 - 16 - 10 = 174.
    lblVersion->move(width() - lblVersion->width() - 20, height() - lblVersion->height() - 10);
    lblVersion->show();
}

void TfrmMain::lblVersionClick()
{
    // A downloaded program takes precedence and is offered without force. Otherwise the click
    // opens the web site, or does nothing when no site is set.
    if (IsNewerProgramReady())
        StartUpgrade(false);
    else if (!SiteLocations().Website.empty())
        OpenWebLocation(SiteLocations().Website);
}

} // namespace ferlio
