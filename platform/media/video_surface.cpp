#include "platform/media/video_surface.h"

#include "platform/media/mpv_core.h"

#include <QKeyEvent>
#include <QPainter>

namespace platform {
namespace {

void paintFrame(QWidget &widget, const QImage &frame)
{
    QPainter painter(&widget);
    painter.fillRect(widget.rect(), Qt::black);
    if (frame.isNull())
        return;
    QRect box(QPoint(0, 0), frame.size());
    box.moveCenter(widget.rect().center());
    painter.drawImage(box, frame);
}

} // namespace

VideoSurface::VideoSurface(MpvCore &core, QWidget *parent) : QWidget(parent), core_(core)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&core_, &MpvCore::frameReady, this, &VideoSurface::renderFrame);
}

VideoSurface::~VideoSurface() = default;

void VideoSurface::setVideoSize(int width, int height)
{
    videoSize_ = QSize(width, height);
}

QWidget *VideoSurface::target() const
{
    return fullScreenView_ ? fullScreenView_.get() : const_cast<VideoSurface *>(this);
}

void VideoSurface::renderFrame()
{
    // Every frame is drawn, shown or not: mpv's video output waits for its frames to be taken.
    QSize area = target()->size().expandedTo(QSize(1, 1));
    QSize size = area;
    if (videoSize_.isValid() && !videoSize_.isEmpty())
        size = stretch_ || fullScreenView_ ? videoSize_.scaled(area, Qt::KeepAspectRatio) : videoSize_;
    size = size.expandedTo(QSize(1, 1));
    if (frame_.size() != size)
        frame_ = QImage(size, QImage::Format_RGBX8888);
    if (!core_.renderSoftware(size.width(), size.height(), frame_.bytesPerLine(), frame_.bits()))
        return;
    ++framesDrawn_;
    target()->update();
}

void VideoSurface::clear()
{
    frame_ = QImage();
    target()->update();
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    paintFrame(*this, fullScreenView_ ? QImage() : frame_);
}

void VideoSurface::setFullScreen(bool on)
{
    if (on == isFullScreen())
        return;
    if (!on) {
        fullScreenView_.reset();
        update();
        return;
    }
    fullScreenView_ = std::make_unique<QWidget>();
    fullScreenView_->setAttribute(Qt::WA_OpaquePaintEvent);
    fullScreenView_->setWindowTitle(window() ? window()->windowTitle() : QString());
    fullScreenView_->installEventFilter(this);
    fullScreenView_->showFullScreen();
}

bool VideoSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (fullScreenView_ && watched == fullScreenView_.get()) {
        if (event->type() == QEvent::Paint) {
            paintFrame(*fullScreenView_, frame_);
            return true;
        }
        bool escape =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if (escape || event->type() == QEvent::Close) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    setFullScreen(false);
                    emit fullScreenLeft();
                },
                Qt::QueuedConnection);
            return escape;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
