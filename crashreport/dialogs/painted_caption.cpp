/*
 * Paints a caption bar as a child widget and lets it act as one: the left button closes the window
 * inside the close box and drags it elsewhere. An event filter on the window repaints the bar when
 * the activation changes, as paintEvent picks its colours by that. sizeHint, CloseBox and the text
 * rectangle are derived from the same height and have to be changed together.
 */
#include "crashreport/dialogs/painted_caption.h"

#include "crashreport/dialogs/dialog_fonts.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace crashtrap {

namespace {

constexpr int kBand = 2;
const QColor kActiveFrame(64, 64, 64), kInactiveFrame(48, 48, 48);
const QColor kShadow(34, 34, 34), kInactiveText(224, 224, 224);

// Worked out from the top band's channel rather than the band above, so rounding does not add up:
// 194 gives 186 for band 1 and 179 for band 2.
int scaled(int channel, int band)
{
    return std::min(255, static_cast<int>(std::lround(channel * std::pow(0.96, band))));
}

} // namespace

QColor CaptionBandColour(bool active, int band)
{
    const QColor start = active ? QColor(130, 155, 194) : QColor(151, 151, 151);
    return QColor(scaled(start.red(), band), scaled(start.green(), band), scaled(start.blue(), band));
}

TPaintedCaption *PaintedCaptionOf(QWidget &window)
{
    // Found by name: the class has no meta-object of its own.
    return dynamic_cast<TPaintedCaption *>(window.findChild<QWidget *>("paintedCaption"));
}

TPaintedCaption::TPaintedCaption(const QString &text, QWidget *window) : QWidget(window), text_(text)
{
    // PaintedCaptionOf looks for this very name.
    setObjectName("paintedCaption");
    setFont(DialogCaptionFont());
    window->installEventFilter(this); // repainted when the window gains or loses the activation
}

QSize TPaintedCaption::sizeHint() const
{
    const int height = fontMetrics().height() + 8;
    // After the 6 pixels on the left and height + 4 on the right that paintEvent sets aside, the
    // text has 6 pixels to spare.
    return {fontMetrics().horizontalAdvance(text_) + height + 16, height};
}

// For a caption 24 high the box is 16 square, 5 from the right edge and 4 from the top.
QRect TPaintedCaption::CloseBox() const
{
    const int side = height() - 8;
    return {width() - side - 5, 4, side, side};
}

bool TPaintedCaption::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        update();
    return QWidget::eventFilter(watched, event);
}

void TPaintedCaption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool active = window()->isActiveWindow();
    for (int y = 0, band = 0; y < height(); y += kBand, ++band)
        painter.fillRect(0, y, width(), kBand, CaptionBandColour(active, band));
    painter.setPen(active ? kActiveFrame : kInactiveFrame);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect textRect = rect().adjusted(6, 0, -(height() + 4), 0);
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width());
    if (active) {
        painter.setPen(kShadow);
        painter.drawText(textRect.translated(1, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
        painter.setPen(Qt::white);
    } else {
        painter.setPen(kInactiveText);
    }
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);

    const QRect box = CloseBox();
    painter.setRenderHint(QPainter::Antialiasing);
    // Takes the pen the text was drawn with, so the cross follows the activation too.
    QPen cross(painter.pen().color(), 2);
    painter.setPen(cross);
    painter.drawLine(box.topLeft() + QPoint(2, 2), box.bottomRight() - QPoint(2, 2));
    painter.drawLine(box.topRight() + QPoint(-2, 2), box.bottomLeft() + QPoint(2, -2));
}

void TPaintedCaption::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (CloseBox().contains(event->position().toPoint())) {
        window()->close();
        return;
    }
    dragging_ = true;
    // move() places the frame, so the grab point is measured from the frame's corner: pressed at
    // (510, 310) over a window at (500, 300), it is (10, 10) and stays under the cursor.
    grab_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TPaintedCaption::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_)
        window()->move(event->globalPosition().toPoint() - grab_);
}

void TPaintedCaption::mouseReleaseEvent(QMouseEvent *)
{
    dragging_ = false;
}

} // namespace crashtrap
