#pragma once

// The picture of one MpvCore: mpv's software renderer draws each new frame into an image the size
// of the widget that shows it, which works offscreen and without a GPU. Full screen is a second,
// top-level window that shows the same frames; no native window changes parent. Main thread only.
// The core must outlive the surface.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace platform {

class MpvCore;

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    VideoSurface(MpvCore &core, QWidget *parent);
    ~VideoSurface() override;

    // Stretch the picture to the widget, keeping its proportions; otherwise draw it at its own size.
    void setStretchToFit(bool stretch) { stretch_ = stretch; }
    bool stretchToFit() const { return stretch_; }
    void setFullScreen(bool on);
    bool isFullScreen() const { return fullScreenView_ != nullptr; }
    // Frames drawn so far (tests check that video really reaches the surface).
    int framesDrawn() const { return framesDrawn_; }
    const QImage &lastFrame() const { return frame_; }
    // Forgets the last frame: the surface shows black until the next one.
    void clear();
    void setVideoSize(int width, int height);

signals:
    void fullScreenLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderFrame();
    QWidget *target() const;

    MpvCore &core_;
    QImage frame_;
    bool stretch_ = true;
    int framesDrawn_ = 0;
    QSize videoSize_;
    std::unique_ptr<QWidget> fullScreenView_;
};

} // namespace platform
