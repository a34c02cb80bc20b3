#pragma once

// TfrmBulletin, the bulletin window: a top-most tool window without owner or taskbar button that
// shows the page an update check announces. Mode 1 slides it in at the bottom right of the work
// area, keeps it for the display time and slides it out; Mode 2 centres it until the user closes
// it; any other Mode closes it unseen. Closing frees it. Main thread.
//
// The fade timer's steps run on an explicit phase, so that a display time equal to one of the
// step intervals (3000, 10 or 9 ms) or 0 cannot skip or stall a phase. A page that fails or does
// not finish loading within the load time closes the window unseen.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace ferlio {

class TEmbeddedBrowser;

class TfrmBulletin : public QWidget {
    Q_OBJECT
public:
    enum class TFadePhase { Loading, Loaded, SlidingIn, Shown, SlidingOut };

    TfrmBulletin();
    ~TfrmBulletin() override;

    TEmbeddedBrowser *Browser;
    QTimer tmrFade;
    int DisplayTime = 30000; // ms
    int Mode = 0;
    int LoadTimeLimit = 60000; // ms; tests shorten it
    // Runs when the window is destroyed (the main window sets its trim countdown).
    std::function<void()> OnDestroyed;

    // Size: "width,height,seconds"; each part that is no decimal number keeps its default (280,
    // 250, 30).
    void ShowBulletin(int Mode, const std::string &Location, const std::string &Size);
    // One step of the fade timer.
    void tmrFadeTimer();
    TFadePhase Phase() const { return phase_; }

private:
    void pageLoaded();
    void giveUp();
    QRect workArea() const;

    TFadePhase phase_ = TFadePhase::Loading;
    QTimer loadLimit_;
};

// The one bulletin window, none when closed.
extern QPointer<TfrmBulletin> frmBulletin;

// What the update check's result calls: creates the bulletin window when there is none and shows the
// page. onDestroyed is kept for a window created here.
TfrmBulletin *ShowBulletinWindow(int Mode, const std::string &Location, const std::string &Size,
                                 std::function<void()> onDestroyed = {});

// Closes and frees the bulletin window when there is one (at shut-down: it has no owner that
// would take it along).
void CloseBulletinWindow();

} // namespace ferlio
