#include "video/ferlio_video.h"

#include "foundation/controls/drop_url_files_target.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/translate_form.h"
#include "playback/player.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace ferlio {

namespace {

constexpr int kBorderWidth = 1;
constexpr int kTitleHeight = 23;

QEvent::Type showInstanceEventType()
{
    static const auto type =
        static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + WM_SHOWINSTANCE));
    return type;
}

} // namespace

TfrmFerlioVideo::TfrmFerlioVideo(VideoHost &host, TPlayback &playback)
    : QWidget(nullptr), host_(host), playback_(&playback)
{
    BuildForm();
    TranslateForm(this);
    playback.SetPicturePanel(pnlStretch);
    connect(&playback, &TPlayback::PictureShown, this, &TfrmFerlioVideo::ShowPicture);
    connect(&playback, &TPlayback::PictureHidden, this, &QWidget::hide);
    connect(&playback, &TPlayback::TitleChanged, this, &TfrmFerlioVideo::ShowTitle);
}

TfrmFerlioVideo::~TfrmFerlioVideo()
{
    if (appFilterInstalled_)
        qApp->removeEventFilter(this);
}

void TfrmFerlioVideo::BuildForm()
{
    setObjectName("frmFerlioVideo");
    setWindowTitle("Video");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setMouseTracking(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
    layout->setSpacing(0);

    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName("pnlTitle");
    pnlTitle->setFixedHeight(kTitleHeight);
    pnlTitle->setAutoFillBackground(true);
    QPalette silver = pnlTitle->palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    pnlTitle->setPalette(silver);
    auto *titleLayout = new QHBoxLayout(pnlTitle);
    titleLayout->setContentsMargins(2, 0, 0, 0);
    titleLayout->setSpacing(0);
    slblTitle = new TScrollLabel(pnlTitle);
    slblTitle->setObjectName("slblTitle");
    slblTitle->SetColor(QColor(0xC0, 0xC0, 0xC0));
    slblTitle->SetDrawType(TDrawType::dtNone);
    slblTitle->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    slblTitle->SetScrollAuto(true);
    slblTitle->setMouseTracking(true);
    titleLayout->addWidget(slblTitle, 1);
    pnlBtns = new QWidget(pnlTitle);
    pnlBtns->setObjectName("pnlBtns");
    auto *buttons = new QHBoxLayout(pnlBtns);
    buttons->setContentsMargins(0, 0, 2, 0);
    buttons->setSpacing(1);
    btnMax = new QToolButton(pnlBtns);
    btnMax->setObjectName("btnMax");
    btnMax->setAutoRaise(true);
    btnMax->setText(QString::fromUtf8("\u25A1"));
    btnMax->setToolTip("Full Screen");
    btnClose = new QToolButton(pnlBtns);
    btnClose->setObjectName("btnClose");
    btnClose->setAutoRaise(true);
    btnClose->setText(QString::fromUtf8("\u00D7"));
    btnClose->setToolTip("Close");
    buttons->addWidget(btnMax);
    buttons->addWidget(btnClose);
    titleLayout->addWidget(pnlBtns);
    layout->addWidget(pnlTitle);

    pnlStretch = new QWidget(this);
    pnlStretch->setObjectName("pnlStretch");
    pnlStretch->setAutoFillBackground(true);
    pnlStretch->setPalette(black);
    pnlStretch->setMouseTracking(true);
    layout->addWidget(pnlStretch, 1);

    resize(285 + 2 * kBorderWidth, 259 + 2 * kBorderWidth);

    pmMenu = new QMenu(this);
    pmMenu->setObjectName("pmMenu");
    auto addItem = [this](const char *name, const char *caption, std::function<void()> slot) {
        QAction *action = pmMenu->addAction(QString::fromUtf8(caption));
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [slot] { slot(); });
        return action;
    };
    nFullScreen = addItem("nFullScreen", "Full Screen", [this] { SetFullScreen(true); });
    nCancelFullScreen = addItem("nCancelFullScreen", "Exit Full Screen", [this] { SetFullScreen(false); });
    nOriginalSize = addItem("nOriginalSize", "Original Size", [this] { SetVideoSize(1); });
    nDoubleSize = addItem("nDoubleSize", "Double Size", [this] { SetVideoSize(2); });
    pmMenu->addSeparator();
    nPlayPause = addItem("nPlayPause", "Play/Pause", [this] {
        host_.UserPlayNotify();
        if (playback_)
            playback_->PlayPause();
    });
    nStop = addItem("nStop", "Stop", [this] {
        host_.UserPlayNotify();
        if (playback_)
            playback_->StopPlay();
    });
    connect(pmMenu, &QMenu::aboutToShow, this, [this] {
        bool full = IsFullScreen();
        nCancelFullScreen->setVisible(full);
        nFullScreen->setVisible(!full);
    });

    connect(btnMax, &QToolButton::clicked, this, [this] { SetFullScreen(true); });
    connect(btnClose, &QToolButton::clicked, this, [this] { close(); });

    dropURLFiles = new TDropURLFilesTarget(this);
    dropURLFiles->Dragtypes = dtCopy | dtLink;
    dropURLFiles->OnDrop = [this](TDropTarget *, DropKeyState, QPoint, unsigned) {
        std::vector<std::string> files;
        for (const QString &file : dropURLFiles->Files)
            files.push_back(file.toStdString());
        if (playback_)
            playback_->PlayDropped(dropURLFiles->URL.toStdString(), dropURLFiles->Title.toStdString(), files);
    };
    dropURLFiles->Register(this);
}

void TfrmFerlioVideo::SetFullScreen(bool on)
{
    if (TPlayer *player = engine())
        player->SetFullScreen(on);
    FullScreenWanted = on;
}

bool TfrmFerlioVideo::IsFullScreen() const
{
    TPlayer *player = engine();
    return player && player->GetFullScreen();
}

void TfrmFerlioVideo::SetVideoSize(int factor)
{
    TPlayer *player = engine();
    if (!player)
        return;
    if (player->GetFullScreen())
        player->SetFullScreen(false);
    int clipWidth = player->GetClipWidth(), clipHeight = player->GetClipHeight();
    if (clipWidth > 0 && clipHeight > 0)
        resize(factor * clipWidth + 2 * kBorderWidth, factor * clipHeight + kTitleHeight + 2 * kBorderWidth);
    FullScreenWanted = false;
}

void TfrmFerlioVideo::ShowPicture(TPlayer *player)
{
    if (FullScreenWanted)
        player->SetFullScreen(true);
    player->show();
    player->RefreshLayout();
    show();
}

void TfrmFerlioVideo::ShowTitle(const QString &title)
{
    slblTitle->SetCaption(title);
    setWindowTitle(title);
}

void TfrmFerlioVideo::PostShowInstance()
{
    QCoreApplication::postEvent(this, new QEvent(showInstanceEventType()));
}

Qt::Edges TfrmFerlioVideo::HitTest(int x, int y, int w, int h)
{
    if (x > w - 12 && y > h - 12)
        return Qt::RightEdge | Qt::BottomEdge;
    if (x < 12 && y > h - 12)
        return Qt::LeftEdge | Qt::BottomEdge;
    if (x > w - 12 && y < 12)
        return Qt::RightEdge | Qt::TopEdge;
    if (x < 12 && y < 12)
        return Qt::LeftEdge | Qt::TopEdge;
    if (x > w - 8)
        return Qt::RightEdge;
    if (y > h - 8)
        return Qt::BottomEdge;
    if (y < 8)
        return Qt::TopEdge;
    if (x < 8)
        return Qt::LeftEdge;
    return {};
}

bool TfrmFerlioVideo::event(QEvent *event)
{
    if (event->type() == showInstanceEventType()) {
        host_.ShowAndRaise();
        return true;
    }
    return QWidget::event(event);
}

void TfrmFerlioVideo::showEvent(QShowEvent *event)
{
    if (!appFilterInstalled_) {
        qApp->installEventFilter(this);
        appFilterInstalled_ = true;
    }
    QWidget::showEvent(event);
}

void TfrmFerlioVideo::hideEvent(QHideEvent *event)
{
    if (appFilterInstalled_) {
        qApp->removeEventFilter(this);
        appFilterInstalled_ = false;
    }
    QWidget::hideEvent(event);
}

bool TfrmFerlioVideo::TitleEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (host_.MoveResizeStyle() == 1) {
            if (windowHandle())
                windowHandle()->startSystemMove();
            return true;
        }
        TitleDragging = true;
        PressPoint = mouse->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove:
        if (TitleDragging)
            move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - PressPoint);
        return TitleDragging;
    case QEvent::MouseButtonRelease:
        if (!TitleDragging)
            return false;
        TitleDragging = false;
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        TitleDragging = false;
        SetFullScreen(true);
        return true;
    case QEvent::Enter:
        slblTitle->SetActive(false);
        return false;
    case QEvent::Leave:
        slblTitle->SetActive(slblTitle->Scroll());
        return false;
    default:
        return false;
    }
}

// Installed on the application while the window is shown: the title label's events come through it.
bool TfrmFerlioVideo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == slblTitle)
        return TitleEvent(event);
    if (watched == qApp || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    return ApplicationEvent(watched, event);
}

// The application-wide watch while the window is shown.
bool TfrmFerlioVideo::ApplicationEvent(QObject *watched, QEvent *event)
{
    QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove)
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target == slblTitle || target == pnlBtns || pnlBtns->isAncestorOf(target) ||
        target->window()->windowType() == Qt::Popup || QApplication::activePopupWidget())
        return false;
    if (!(isActiveWindow() || IsFullScreen()) || width() <= 2 * kBorderWidth)
        return false;
    // A press on this window's border sizes it.
    if (type == QEvent::MouseButtonPress && target->window() == this && !IsFullScreen()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QPoint at = mapFromGlobal(mouse->globalPosition().toPoint());
        Qt::Edges edges = HitTest(at.x(), at.y(), width(), height());
        if (mouse->button() == Qt::LeftButton && edges && windowHandle()) {
            windowHandle()->startSystemResize(edges);
            return true;
        }
    }
    // Full screen changes replace the widget that receives this very event: they wait for it.
    switch (type) {
    case QEvent::KeyPress:
        QTimer::singleShot(0, this, [this] { SetFullScreen(false); });
        return true;
    case QEvent::MouseButtonPress: {
        Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton)
            QTimer::singleShot(0, this, [this] {
                if (IsFullScreen())
                    SetFullScreen(false);
            });
        else if (button == Qt::RightButton)
            pmMenu->popup(QCursor::pos());
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::LeftButton)
            QTimer::singleShot(0, this, [this] { SetFullScreen(true); });
        else if (button == Qt::RightButton)
            pmMenu->popup(QCursor::pos());
        return true;
    }
    case QEvent::MouseMove: {
        if (target->window() == this && !IsFullScreen()) {
            QPoint at = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            Qt::Edges edges = HitTest(at.x(), at.y(), width(), height());
            Qt::CursorShape shape = Qt::ArrowCursor;
            if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                shape = Qt::SizeFDiagCursor;
            else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
                shape = Qt::SizeBDiagCursor;
            else if (edges == Qt::LeftEdge || edges == Qt::RightEdge)
                shape = Qt::SizeHorCursor;
            else if (edges)
                shape = Qt::SizeVerCursor;
            setCursor(shape);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace ferlio
