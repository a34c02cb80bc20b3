#include "channels/playlist_frame.h"

#include "channels/playlist_frame_geometry.h"
#include "channels/playlist_frame_painter.h"
#include "channels/playlist_frame_thumb.h"
#include "channels/playlist_host.h"
#include "foundation/skin_layout.h"
#include "foundation/skin_region.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <cstring>

namespace ferlio {

namespace {

constexpr int kFirstRepeatMs = 500;
constexpr int kRepeatMs = 50;

bool isScrollButton(const char *name)
{
    return name && (std::strcmp(name, "bScrollUp") == 0 || std::strcmp(name, "bScrollDown") == 0);
}

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    return vertical ? Qt::SizeVerCursor : Qt::ArrowCursor;
}

} // namespace

PlaylistFrame::PlaylistFrame(QWidget &window, PlaylistHost &host)
    : QObject(&window), window_(window), host_(host)
{
    pbSlide = new TScrollThumb(&window_);
    pbSlide->hide();
    lblResize = new QWidget(&window_);
    lblResize->setObjectName("lblResize");
    lblResize->setCursor(Qt::SizeFDiagCursor);
    lblResize->hide();
    lblResize->installEventFilter(this);
    tmrScroll = new QTimer(this);
    tmrScroll->setObjectName("tmrScroll");
    connect(tmrScroll, &QTimer::timeout, this, [this] {
        tmrScroll->setInterval(kRepeatMs);
        if (isScrollButton(pressed_) && pressedInside_)
            scrollLine(pressed_);
    });
    connect(pbSlide, &TScrollThumb::Pressed, this, [this](int y) {
        thumbPressY_ = y;
        thumbPressTop_ = pbSlide->y();
    });
    connect(pbSlide, &TScrollThumb::Dragged, this,
            [this](int y) { moveThumbTo(y + thumbPressTop_ - thumbPressY_); });
}

void PlaylistFrame::ApplySkin(const SkinData &skin)
{
    if (skin.playListFace.isNull())
        return;
    skin_ = skin;
    skinned_ = true;
    // Painted and shaped again from the new face even when the size stays.
    canvas_ = QImage();
    const SkinDescription &d = skin_.description;
    if (window_.isWindow() && !(window_.windowFlags() & Qt::FramelessWindowHint)) {
        const bool visible = window_.isVisible();
        window_.setWindowFlag(Qt::FramelessWindowHint, true);
        if (visible)
            window_.show();
    }
    const QSize face = faceSize();
    const QRect area = FrameListArea(d, face);
    if (QLayout *layout = window_.layout())
        layout->setContentsMargins(area.left(), area.top(), face.width() - area.right() - 1,
                                   face.height() - area.bottom() - 1);
    if (d.PlayListFormCanZoom) {
        window_.setMinimumSize(std::max(1, d.FormMinWidth), std::max(1, d.FormMinHeight));
        window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        window_.setFixedSize(face);
    }
    window_.setMouseTracking(true);
    pbSlide->SetImages(AddFacePiece(skin_, "bScrollMove"), AddFacePiece(skin_, "bScrollMove_Down"));
    lblResize->setVisible(ShowPlayListResizeGrip(d));
    pbSlide->raise();
    lblResize->raise();
    Resized();
}

QSize PlaylistFrame::faceSize() const
{
    return skin_.playListFace.size();
}

int PlaylistFrame::dx() const
{
    return window_.width() - faceSize().width();
}

int PlaylistFrame::dy() const
{
    return window_.height() - faceSize().height();
}

void PlaylistFrame::SetList(QAbstractScrollArea *list)
{
    if (list_)
        disconnect(list_->verticalScrollBar(), nullptr, this, nullptr);
    list_ = list;
    if (list_) {
        connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &PlaylistFrame::placeThumb);
        connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &PlaylistFrame::placeThumb);
    }
    placeThumb();
}

QRect PlaylistFrame::ButtonRect(const char *name) const
{
    const SkinRect rect = SkinDescription::rectOf(skin_.description.PlayListButtons, name);
    if (!skinned_ || rect.width() <= 0 || rect.height() <= 0)
        return {};
    return PlaceFrameButton(rect, skin_.description, dx(), dy());
}

QRect PlaylistFrame::Track() const
{
    return skinned_ ? ScrollTrack(skin_.description, dx(), dy()) : QRect();
}

void PlaylistFrame::Paint(QPainter &painter)
{
    if (!skinned_)
        return;
    painter.drawImage(0, 0, canvas_);
    if (pressed_ && pressedInside_) {
        const QRect button = ButtonRect(pressed_);
        painter.drawImage(button.topLeft(), pressedImage_, QRect(QPoint(0, 0), button.size()));
    }
}

void PlaylistFrame::Resized()
{
    if (!skinned_)
        return;
    if (canvas_.size() != window_.size()) {
        canvas_ = PaintPlayListFrame(skin_, window_.size());
        if (window_.isWindow())
            ApplyWindowRegion(&window_, CropPlayListFormRegion(canvas_, skin_));
    }
    const SkinRect zoom = skin_.description.ZoomMove;
    const QRect grip = zoom.width() > 0 && zoom.height() > 0
                           ? zoom.toQRect().translated(dx(), dy())
                           : QRect(window_.width() - 16, window_.height() - 16, 16, 16);
    lblResize->setGeometry(grip);
    placeThumb();
    window_.update();
}

const char *PlaylistFrame::buttonAt(QPoint pos) const
{
    for (const char *name : kPlayListButtons) {
        if (ButtonRect(name).contains(pos))
            return name;
    }
    return nullptr;
}

void PlaylistFrame::scrollLine(const char *button)
{
    if (!list_)
        return;
    const bool up = std::strcmp(button, "bScrollUp") == 0;
    list_->verticalScrollBar()->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
}

void PlaylistFrame::placeThumb()
{
    if (thumbDragging_)
        return;
    if (!skinned_ || !list_ || pbSlide->size().isEmpty()) {
        pbSlide->hide();
        return;
    }
    const QRect track = Track();
    const QScrollBar *bar = list_->verticalScrollBar();
    const int top = ThumbTop(track, pbSlide->height(), bar->value(), bar->maximum());
    pbSlide->move(track.x() + (track.width() - pbSlide->width()) / 2, top);
    pbSlide->show();
}

void PlaylistFrame::moveThumbTo(int newTop)
{
    if (!list_)
        return;
    const QRect track = Track();
    QScrollBar *bar = list_->verticalScrollBar();
    const ThumbDrag drag = DragThumb(track, pbSlide->height(), newTop, bar->maximum());
    // The list's own scroll reports would move the thumb back to a whole row meanwhile.
    thumbDragging_ = true;
    if (drag.position)
        bar->setValue(*drag.position);
    thumbDragging_ = false;
    pbSlide->move(track.x() + (track.width() - pbSlide->width()) / 2, drag.top);
}

bool PlaylistFrame::MousePress(QMouseEvent *event)
{
    if (!skinned_ || event->button() != Qt::LeftButton)
        return false;
    const QPoint pos = event->position().toPoint();
    if (Track().contains(pos) && !pbSlide->isHidden()) {
        moveThumbTo(pos.y() - 2 * pbSlide->height() / 3);
        return true;
    }
    if (const char *name = buttonAt(pos)) {
        pressed_ = name;
        pressedInside_ = true;
        pressedImage_ = AddFacePiece(skin_, std::string(name) + "_Down");
        if (isScrollButton(name)) {
            scrollLine(name);
            tmrScroll->start(kFirstRepeatMs);
        }
        window_.update();
        return true;
    }
    pressGlobal_ = event->globalPosition().toPoint();
    pressGeometry_ = QRect(window_.pos(), window_.size());
    const SkinDescription &d = skin_.description;
    const Qt::Edges edges = d.PlayListFormCanZoom ? FrameHitTest(window_.size(), pos) : Qt::Edges();
    if (edges) {
        QWindow *handle = window_.windowHandle();
        if (handle && window_.isWindow() && handle->startSystemResize(edges))
            return true;
        drag_ = Drag::Resize;
        edges_ = edges;
        return true;
    }
    // Locked windows move together by hand: a system move would leave the main window behind.
    dragMain_ = d.LockPlayListForm && TouchesMainWindow(QRect(window_.pos(), window_.frameGeometry().size()),
                                                        host_.MainWindowBounds());
    QWindow *handle = window_.windowHandle();
    if (d.MoveResizeStyle == 1 && !dragMain_ && handle && window_.isWindow() && handle->startSystemMove())
        return true;
    drag_ = Drag::Move;
    return true;
}

bool PlaylistFrame::MouseMove(QMouseEvent *event)
{
    if (!skinned_)
        return false;
    const QPoint pos = event->position().toPoint();
    if (pressed_) {
        const bool inside = ButtonRect(pressed_).contains(pos);
        if (inside != pressedInside_) {
            pressedInside_ = inside;
            if (!inside)
                tmrScroll->stop();
            window_.update();
        }
        return true;
    }
    switch (drag_) {
    case Drag::Move:
        dragTo(event->globalPosition().toPoint());
        return true;
    case Drag::Resize:
        window_.setGeometry(resizedGeometry(event->globalPosition().toPoint()));
        return true;
    default:
        break;
    }
    const bool overControl = buttonAt(pos) || Track().contains(pos);
    const Qt::Edges edges = skin_.description.PlayListFormCanZoom && !overControl
                                ? FrameHitTest(window_.size(), pos)
                                : Qt::Edges();
    if (edges)
        window_.setCursor(cursorFor(edges));
    else
        window_.unsetCursor();
    return false;
}

bool PlaylistFrame::MouseRelease(QMouseEvent *event)
{
    if (!skinned_ || event->button() != Qt::LeftButton)
        return false;
    if (pressed_) {
        const char *name = pressed_;
        const bool inside = pressedInside_;
        pressed_ = nullptr;
        tmrScroll->stop();
        window_.update();
        if (inside && !isScrollButton(name))
            emit ButtonClicked(QString::fromLatin1(name));
        return true;
    }
    if (drag_ == Drag::None)
        return false;
    drag_ = Drag::None;
    return true;
}

void PlaylistFrame::dragTo(QPoint global)
{
    QPoint proposed = pressGeometry_.topLeft() + (global - pressGlobal_);
    if (dragMain_) {
        host_.MoveMainWindowBy(proposed - window_.pos());
    } else if (!skin_.description.LockPlayListForm) {
        const QRect main = host_.MainWindowBounds();
        if (!main.isEmpty())
            proposed = SnapToMainWindow(main, window_.frameGeometry().size(), proposed);
    }
    window_.move(proposed);
}

QRect PlaylistFrame::resizedGeometry(QPoint global) const
{
    const QPoint delta = global - pressGlobal_;
    const QSize minimum = window_.minimumSize();
    QRect g = pressGeometry_;
    // The dragged edge stops where the window would become smaller than the skin allows.
    if (edges_ & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - minimum.width()));
    if (edges_ & Qt::RightEdge)
        g.setRight(std::max(g.right() + delta.x(), g.left() + minimum.width() - 1));
    if (edges_ & Qt::TopEdge)
        g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - minimum.height()));
    if (edges_ & Qt::BottomEdge)
        g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minimum.height() - 1));
    return g;
}

bool PlaylistFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblResize)
        return gripEvent(event);
    return QObject::eventFilter(watched, event);
}

bool PlaylistFrame::gripEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        drag_ = Drag::Grip;
        pressGlobal_ = mouse->globalPosition().toPoint();
        pressGeometry_ = QRect(window_.pos(), window_.size());
        return true;
    }
    case QEvent::MouseMove: {
        if (drag_ != Drag::Grip)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QSize size = GripSize(pressGeometry_.size(), window_.size(),
                                    mouse->globalPosition().toPoint() - pressGlobal_, window_.minimumSize());
        if (size != window_.size())
            window_.resize(size);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (drag_ != Drag::Grip)
            return false;
        drag_ = Drag::None;
        return true;
    default:
        return false;
    }
}

} // namespace ferlio
