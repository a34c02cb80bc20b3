#pragma once

// pbSlide: the playlist window's skinned scroll thumb. It draws its image (pressed or not) and
// reports presses and drags in its parent's coordinates; the frame moves it and scrolls the list.
// Main thread only.

#include <QImage>
#include <QWidget>

namespace ferlio {

class TScrollThumb : public QWidget {
    Q_OBJECT
public:
    explicit TScrollThumb(QWidget *parent);

    void SetImages(const QImage &normal, const QImage &down);
    bool IsDown() const { return down_; }

signals:
    // y of the pointer in the parent's coordinates.
    void Pressed(int y);
    void Dragged(int y);
    void Released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage normal_, downImage_;
    bool down_ = false;
};

} // namespace ferlio
