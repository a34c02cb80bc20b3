#pragma once

// The caption an exception dialog with the reporter's own look paints itself: bands of 2 pixels
// darkening from blue-grey (grey while the window is inactive), a dark frame, and the caption text in
// the bold caption font, white over a dark shadow one pixel right while active, light grey while not.
// Dragging it moves the window; its close box closes the window as a window manager's would.

#include <QColor>
#include <QPoint>
#include <QWidget>

namespace crashtrap {

// The colour of band `band` (0 at the top): each band's channels 0.96 times the one above.
QColor CaptionBandColour(bool active, int band);

class TPaintedCaption : public QWidget {
public:
    TPaintedCaption(const QString &text, QWidget *window);
    QString Text() const { return text_; }
    QRect CloseBox() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString text_;
    QPoint grab_;
    bool dragging_ = false;
};

// The window's painted caption, none without the reporter's own look.
TPaintedCaption *PaintedCaptionOf(QWidget &window);

} // namespace crashtrap
