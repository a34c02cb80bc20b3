#pragma once

// TfrmFerlioVideo: the video window. It lends its picture panel to the playback controller's engines
// and shows itself only while an engine shows a picture: a borderless, top-most tool window that is
// moved by its title, sized by its border and switched to full screen. Its menu and drops call the
// controller. Main thread only.

#include "video/playback.h"
#include "video/video_host.h"

#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QToolButton;

namespace ferlio {

class TDropURLFilesTarget;
class TScrollLabel;

constexpr int WM_SHOWINSTANCE = 0x7EB; // WM_USER + 1003

class TfrmFerlioVideo : public QWidget {
    Q_OBJECT
public:
    // A window without parent that lends its picture panel to playback. The host must outlive it;
    // playback must be destroyed first (its engines live on the panel).
    TfrmFerlioVideo(VideoHost &host, TPlayback &playback);
    ~TfrmFerlioVideo() override;

    // The menu's Full Screen / Exit Full Screen.
    void SetFullScreen(bool on);
    bool IsFullScreen() const;
    // The last SetFullScreen asked for full screen: a picture that shows later enters it.
    bool IsFullScreenWanted() const { return FullScreenWanted; }
    // Original Size (1) and Double Size (2).
    void SetVideoSize(int factor);
    // WM_SHOWINSTANCE: posts the request; its handler calls VideoHost::ShowAndRaise.
    void PostShowInstance();
    // WM_NCHITTEST zones: the edges to size from at (x, y) in a window of w x h; none inside.
    static Qt::Edges HitTest(int x, int y, int w, int h);

    // Components.
    QWidget *pnlTitle, *pnlBtns, *pnlStretch;
    TScrollLabel *slblTitle;
    QToolButton *btnMax, *btnClose;
    QMenu *pmMenu;
    QAction *nFullScreen, *nCancelFullScreen, *nOriginalSize, *nDoubleSize, *nPlayPause, *nStop;
    TDropURLFilesTarget *dropURLFiles;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TPlayer *engine() const { return playback_ ? playback_->Engine() : nullptr; }
    void ShowPicture(TPlayer *engine);
    void ShowTitle(const QString &title);
    void BuildForm();
    bool TitleEvent(QEvent *event);
    bool ApplicationEvent(QObject *watched, QEvent *event);

    VideoHost &host_;
    QPointer<TPlayback> playback_;
    bool FullScreenWanted = false;
    bool TitleDragging = false;
    QPoint PressPoint;
    bool appFilterInstalled_ = false;
};

} // namespace ferlio
