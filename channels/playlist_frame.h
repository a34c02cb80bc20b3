#pragma once

// The playlist window's skinned frame: it paints the frame from the skin, shapes the window, runs
// the nine skin buttons (the window decides what a click does), the scroll thumb and its track, the
// resize edges and grip, and moves the window by hand, snapping to the main window or dragging it
// along when the skin locks them together. Without a skin the window keeps its plain look and
// this does nothing. The window hands its paint, resize and mouse events here. Main thread only.

#include "foundation/skin.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

class QAbstractScrollArea;
class QMouseEvent;
class QPainter;
class QTimer;

namespace ferlio {

class PlaylistHost;
class TScrollThumb;

class PlaylistFrame : public QObject {
    Q_OBJECT
public:
    PlaylistFrame(QWidget &window, PlaylistHost &host);

    // Frames the window with skin: frameless, shaped, its list area inside the frame.
    void ApplySkin(const SkinData &skin);
    bool Skinned() const { return skinned_; }
    // The list whose vertical scroll bar the thumb shows and drives.
    void SetList(QAbstractScrollArea *list);

    // A skin button's rectangle at the window's size; empty when the skin has none.
    QRect ButtonRect(const char *name) const;
    QRect Track() const;
    // The skin button drawn pressed, if any.
    const char *PressedButton() const { return pressed_; }

    void Paint(QPainter &painter);
    void Resized();
    // Each returns whether the frame used the event.
    bool MousePress(QMouseEvent *event);
    bool MouseMove(QMouseEvent *event);
    bool MouseRelease(QMouseEvent *event);

    TScrollThumb *pbSlide;
    QWidget *lblResize;
    // Repeats bScrollUp and bScrollDown: first after 500 ms, then every 50 ms.
    QTimer *tmrScroll;

signals:
    // A skin button was released over itself (bScrollUp and bScrollDown scroll by themselves).
    void ButtonClicked(const QString &name);

private:
    enum class Drag { None, Move, Resize, Grip };

    QSize faceSize() const;
    int dx() const;
    int dy() const;
    const char *buttonAt(QPoint pos) const;
    void scrollLine(const char *button);
    void placeThumb();
    void moveThumbTo(int newTop);
    void startMove(QMouseEvent *event);
    void dragTo(QPoint global);
    QRect resizedGeometry(QPoint global) const;
    bool gripEvent(QEvent *event);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QWidget &window_;
    PlaylistHost &host_;
    SkinData skin_;
    bool skinned_ = false;
    QImage canvas_;
    QAbstractScrollArea *list_ = nullptr;
    const char *pressed_ = nullptr;
    QImage pressedImage_;
    bool pressedInside_ = false;
    Drag drag_ = Drag::None;
    bool dragMain_ = false;
    Qt::Edges edges_;
    QPoint pressGlobal_;
    QRect pressGeometry_;
    int thumbPressY_ = 0;
    int thumbPressTop_ = 0;
    bool thumbDragging_ = false;
};

} // namespace ferlio
