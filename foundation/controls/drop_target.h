#pragma once

// TDropTarget: lets a window accept drags and turns Qt's drag events into the target's events.
// Effects use the drop-effect bits (copy 1, move 2, link 4; kDropEffectScroll while the point is
// within the auto-scroll margin), which equal Qt::DropAction's. Points are in the window's
// coordinates. Main thread only; the target does not own the window.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QDropEvent;
class QMimeData;

namespace ferlio {

enum TDragType { dtCopy = 1, dtMove = 2, dtLink = 4 };
constexpr int kDropEffectNone = 0;
constexpr unsigned kDropEffectScroll = 0x80000000u;

struct DropKeyState {
    Qt::MouseButtons buttons = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

class TDropTarget : public QObject {
    Q_OBJECT
public:
    using DropEvent =
        std::function<void(TDropTarget *sender, DropKeyState keys, QPoint point, unsigned effect)>;

    explicit TDropTarget(QObject *owner = nullptr);
    ~TDropTarget() override;

    // Unregisters any previous window, then accepts drops on window. The same window twice does
    // nothing. Throws std::runtime_error "Failed to Register <name>" when there is no window.
    void Register(QWidget *window);
    // Throws std::runtime_error "Failed to Unregister <name>" when no window is registered.
    void Unregister();
    QWidget *window() const { return window_; }

    int Dragtypes = dtCopy | dtMove | dtLink;
    bool GetDataOnEnter = false;
    // Kept for the window's settings; the dragging application draws the image on X11.
    bool ShowImage = true;

    DropEvent OnEnter;
    DropEvent OnDragOver;
    DropEvent OnDrop;
    std::function<void(TDropTarget *sender)> OnLeave;
    std::function<void(TDropTarget *sender, DropKeyState keys, QPoint point, unsigned &effect)>
        OnGetDropEffect;

    // The effect for a drag at point: effects outside Dragtypes removed, OnGetDropEffect decides
    // when assigned; else Shift with the left button links, the left button alone moves, otherwise
    // copy, move or link, the first allowed; plus the scroll bit within the auto-scroll margin.
    unsigned ChooseDropEffect(DropKeyState keys, QPoint point, int allowed);
    // The source's preferred effect; Linux drags carry none, so 0.
    unsigned PreferredDropEffect(const QMimeData *data) const;
    bool autoScrolling() const { return scrollTimer_.isActive(); }

protected:
    // Whether the data can be used at all.
    virtual bool CanUseData(const QMimeData *data) = 0;
    // Fetches what the descendant needs; false when it cannot.
    virtual bool FetchData(const QMimeData *data) = 0;
    virtual void ClearData() = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dragEnter(QDropEvent *event);
    void dragMove(QDropEvent *event);
    void dragLeave();
    void drop(QDropEvent *event);
    void setEffect(QDropEvent *event, unsigned effect);
    void autoScrollTick();

    QPointer<QWidget> window_;
    const QMimeData *data_ = nullptr;
    bool fetched_ = false;
    QTimer scrollTimer_;
    QPoint point_;
    int scrollMargin_ = 0;
    int scrollFlags_ = 0;
};

} // namespace ferlio
