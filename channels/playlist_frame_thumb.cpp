#include "channels/playlist_frame_thumb.h"

#include <QMouseEvent>
#include <QPainter>

namespace ferlio {

TScrollThumb::TScrollThumb(QWidget *parent) : QWidget(parent)
{
    setObjectName("pbSlide");
}

void TScrollThumb::SetImages(const QImage &normal, const QImage &down)
{
    normal_ = normal;
    downImage_ = down.isNull() ? normal : down;
    resize(normal_.size());
    update();
}

void TScrollThumb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, down_ ? downImage_ : normal_);
}

void TScrollThumb::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    down_ = true;
    update();
    emit Pressed(mapToParent(event->position().toPoint()).y());
}

void TScrollThumb::mouseMoveEvent(QMouseEvent *event)
{
    if (down_)
        emit Dragged(mapToParent(event->position().toPoint()).y());
}

void TScrollThumb::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !down_)
        return;
    down_ = false;
    update();
    emit Released();
}

} // namespace ferlio
