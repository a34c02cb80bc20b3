// The tray icon: shown or hidden, still or animated from the skin's tray images, its clicks, its
// balloon, and the fallback where the desktop has no tray (hiding then minimises, so the window stays
// reachable from the task bar).

#include "mainwindow/main_window.h"

#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/skin.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

namespace ferlio {

namespace {

// Index of the language string that opens the balloon's title.
enum : int { kInformation = 2 };

QIcon applicationIcon()
{
    QIcon icon = QApplication::windowIcon();
    // A program started without a window icon would otherwise get an empty, invisible tray icon.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
    return icon;
}

} // namespace

void TfrmMain::buildTray()
{
    connect(tmrTrayAnimate, &QTimer::timeout, this, [this] {
        const auto &images = skin().trayIcons;
        // Checked at each timeout: an empty image list would make the remainder below divide by
        // zero.
        if (images.empty() || !tiTray)
            return;
        // With 3 images the frames run 0, 1, 2, 0. The remainder also brings a frame number left
        // from a skin with more images back into range: 5 becomes 6 % 3 = 0.
        trayFrame_ = (trayFrame_ + 1) % static_cast<int>(images.size());
        tiTray->setIcon(QIcon(QPixmap::fromImage(images[trayFrame_])));
    });
    // On this path tiTray stays null for the window's whole life, which is why the other tray
    // methods test it before use.
    if (!options_.useTray || !QSystemTrayIcon::isSystemTrayAvailable()) {
        WriteLog("No system tray: hiding minimises the main window instead");
        return;
    }
    tiTray = new QSystemTrayIcon(applicationIcon(), this);
    tiTray->setObjectName("tiTray");
    tiTray->setContextMenu(pmMainMenu);
    tiTray->setToolTip(QGuiApplication::applicationDisplayName());
    connect(tiTray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(static_cast<int>(reason)); });
}

void TfrmMain::trayActivated(int reason)
{
    if (reason == QSystemTrayIcon::DoubleClick) {
        trayClickPending_ = false;
        tmrDelay->stop();
        Command(MainCommand::Show).trigger();
    } else if (reason == QSystemTrayIcon::MiddleClick) {
        if (settings_.TrayClickTree) {
            // The middle click is held back for the double-click time. A double click within that
            // time clears the flag and stops the timer, so the tree menu does not open as well.
            trayClickPending_ = true;
            tmrDelay->start(QApplication::doubleClickInterval());
        } else {
            Command(isVisible() ? MainCommand::Hide : MainCommand::Show).trigger();
        }
    }
}

void TfrmMain::trayMiddleClick()
{
    trayClickPending_ = false;
    tmrDelay->stop();
    // Starting the timer with the double-click time also changed its stored interval, so the usual
    // 100 ms is put back for its other uses.
    tmrDelay->setInterval(100);
    raise();
    activateWindow();
    Command(MainCommand::TreeMenu).trigger();
}

void TfrmMain::SetTrayIconVisible(bool on)
{
    // The wish is stored even without a tray icon, so it is kept for the next save.
    settings_.TrayIconVisible = on;
    if (tiTray)
        tiTray->setVisible(on);
}

bool TfrmMain::TrayIconShown() const
{
    return tiTray && settings_.TrayIconVisible && tiTray->isVisible();
}

void TfrmMain::SetTrayHint(const QString &hint)
{
    if (tiTray)
        tiTray->setToolTip(hint);
}

void TfrmMain::SetEnabledAnimate(bool on)
{
    enabledAnimate_ = on;
    if (tiTray) {
        // Tests for a loaded skin before reading it. Both branches give a temporary list, which
        // the reference keeps alive to the end of the block.
        const auto &images = SharedSkin() ? skin().trayIcons : std::vector<QImage>();
        tiTray->setIcon(on && !images.empty() ? QIcon(QPixmap::fromImage(images.front()))
                                              : applicationIcon());
    }
    // Applies the last request again under the new option: an animation asked for while the option
    // was off starts now, and a running one stops when it is switched off.
    SetTrayAnimate(trayAnimate_);
}

void TfrmMain::SetTrayAnimate(bool on)
{
    // The request is remembered even when it cannot be met; the timer runs only if the option is
    // on and the icon exists.
    trayAnimate_ = on;
    if (on && enabledAnimate_ && tiTray) {
        tmrTrayAnimate->start();
    } else {
        tmrTrayAnimate->stop();
        trayFrame_ = 0;
        // A stopped animation rests on the first image, not on the frame it happened to reach.
        if (tiTray && enabledAnimate_ && SharedSkin() && !skin().trayIcons.empty())
            tiTray->setIcon(QIcon(QPixmap::fromImage(skin().trayIcons.front())));
    }
}

void TfrmMain::SetTrayAnimateInterval(int ms)
{
    // Anything below 20 ms is raised to 20. An interval of 0 would fire on every pass of the event
    // loop.
    tmrTrayAnimate->setInterval(std::max(20, ms));
}

void TfrmMain::ShowTrayBalloon(const std::string &text)
{
    if (!tiTray)
        return;
    tiTray->showMessage(QString::fromStdString(LangStrings(kInformation)) + "-" +
                            QCoreApplication::applicationName(),
                        QString::fromStdString(text), QSystemTrayIcon::Information);
}

} // namespace ferlio
