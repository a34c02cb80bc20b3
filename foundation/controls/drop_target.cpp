#include "foundation/controls/drop_target.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QScrollBar>

#include <stdexcept>

namespace ferlio {

namespace {

constexpr int kScrollHorizontal = 1;
constexpr int kScrollVertical = 2;

DropKeyState keysOf(const QDropEvent *event)
{
    return {event->buttons(), event->modifiers()};
}

} // namespace

TDropTarget::TDropTarget(QObject *owner) : QObject(owner)
{
    scrollTimer_.setInterval(100);
    connect(&scrollTimer_, &QTimer::timeout, this, &TDropTarget::autoScrollTick);
}

TDropTarget::~TDropTarget()
{
    if (window_)
        window_->removeEventFilter(this);
}

void TDropTarget::Register(QWidget *window)
{
    if (!window)
        throw std::runtime_error("Failed to Register ");
    if (window == window_)
        return;
    if (window_)
        Unregister();
    window_ = window;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

void TDropTarget::Unregister()
{
    if (!window_)
        throw std::runtime_error("Failed to Unregister ");
    window_->removeEventFilter(this);
    window_->setAcceptDrops(false);
    window_ = nullptr;
}

unsigned TDropTarget::ChooseDropEffect(DropKeyState keys, QPoint point, int allowed)
{
    allowed &= Dragtypes;
    unsigned effect = kDropEffectNone;
    const bool left = keys.buttons & Qt::LeftButton;
    const bool shift = keys.modifiers & Qt::ShiftModifier;
    if (OnGetDropEffect) {
        effect = unsigned(allowed);
        OnGetDropEffect(this, keys, point, effect);
    } else if (left && shift && (allowed & dtLink)) {
        effect = dtLink;
    } else if (left && !shift && (allowed & dtMove)) {
        effect = dtMove;
    } else if (allowed & dtCopy) {
        effect = dtCopy;
    } else if (allowed & dtMove) {
        effect = dtMove;
    } else if (allowed & dtLink) {
        effect = dtLink;
    }
    if (window_ && scrollFlags_) {
        const QRect r = window_->rect();
        const bool nearSide = point.x() < r.left() + scrollMargin_ || point.x() > r.right() - scrollMargin_;
        const bool nearEnd = point.y() < r.top() + scrollMargin_ || point.y() > r.bottom() - scrollMargin_;
        if (((scrollFlags_ & kScrollHorizontal) && nearSide) || ((scrollFlags_ & kScrollVertical) && nearEnd))
            effect |= kDropEffectScroll;
    }
    return effect;
}

unsigned TDropTarget::PreferredDropEffect(const QMimeData *) const
{
    return 0;
}

bool TDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnter(static_cast<QDropEvent *>(event));
        return true;
    case QEvent::DragMove:
        dragMove(static_cast<QDropEvent *>(event));
        return true;
    case QEvent::DragLeave:
        dragLeave();
        return true;
    case QEvent::Drop:
        drop(static_cast<QDropEvent *>(event));
        return true;
    default:
        return false;
    }
}

void TDropTarget::setEffect(QDropEvent *event, unsigned effect)
{
    const auto action = Qt::DropAction(effect & (dtCopy | dtMove | dtLink));
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TDropTarget::dragEnter(QDropEvent *event)
{
    ClearData();
    fetched_ = false;
    data_ = event->mimeData();
    point_ = event->position().toPoint();
    if (!data_ || !CanUseData(data_)) {
        data_ = nullptr;
        event->ignore();
        return;
    }
    scrollMargin_ = window_->fontMetrics().height();
    scrollFlags_ = 0;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(window_.data())) {
        if (area->horizontalScrollBar()->isVisible())
            scrollFlags_ |= kScrollHorizontal;
        if (area->verticalScrollBar()->isVisible())
            scrollFlags_ |= kScrollVertical;
    }
    if (GetDataOnEnter)
        fetched_ = FetchData(data_);
    const unsigned effect = ChooseDropEffect(keysOf(event), point_, int(event->possibleActions()));
    setEffect(event, effect);
    if (OnEnter)
        OnEnter(this, keysOf(event), point_, effect);
}

void TDropTarget::dragMove(QDropEvent *event)
{
    if (!data_) {
        event->ignore();
        return;
    }
    point_ = event->position().toPoint();
    const unsigned effect = ChooseDropEffect(keysOf(event), point_, int(event->possibleActions()));
    setEffect(event, effect);
    if (OnDragOver)
        OnDragOver(this, keysOf(event), point_, effect);
    if (effect & kDropEffectScroll) {
        if (!scrollTimer_.isActive())
            scrollTimer_.start();
    } else {
        scrollTimer_.stop();
    }
}

void TDropTarget::dragLeave()
{
    scrollTimer_.stop();
    ClearData();
    fetched_ = false;
    data_ = nullptr;
    if (OnLeave)
        OnLeave(this);
}

void TDropTarget::drop(QDropEvent *event)
{
    scrollTimer_.stop();
    point_ = event->position().toPoint();
    const unsigned effect =
        data_ ? ChooseDropEffect(keysOf(event), point_, int(event->possibleActions())) : 0;
    const QMimeData *data = event->mimeData();
    if (effect != kDropEffectNone && data && (fetched_ || FetchData(data))) {
        setEffect(event, effect);
        if (OnDrop)
            OnDrop(this, keysOf(event), point_, effect);
    } else {
        event->ignore();
    }
    ClearData();
    fetched_ = false;
    data_ = nullptr;
}

void TDropTarget::autoScrollTick()
{
    auto *area = qobject_cast<QAbstractScrollArea *>(window_.data());
    if (!area)
        return;
    const QRect r = window_->rect();
    const auto step = [](QScrollBar *bar, bool back, bool forward) {
        if (back)
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (forward)
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    };
    step(area->verticalScrollBar(), point_.y() < r.top() + scrollMargin_,
         point_.y() > r.bottom() - scrollMargin_);
    step(area->horizontalScrollBar(), point_.x() < r.left() + scrollMargin_,
         point_.x() > r.right() - scrollMargin_);
}

} // namespace ferlio
