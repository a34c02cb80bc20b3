#include "playback/player.h"

#include <QCoreApplication>
#include <QResizeEvent>

namespace ferlio {

QEvent::Type TPlayerStateEvent::type()
{
    static const auto registered =
        static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + WM_PLAYERSTATE));
    return registered;
}

TPlayer::TPlayer(QWidget *hostPanel) : QWidget(hostPanel)
{
    setObjectName("Player");
    resize(320, 240);
    setFocusPolicy(Qt::TabFocus);
    hide();
    if (hostPanel) {
        setGeometry(hostPanel->rect());
        hostPanel->installEventFilter(this);
    }
}

TPlayer::~TPlayer()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

void TPlayer::PostState(int state)
{
    if (state == 0)
        return;
    QCoreApplication::postEvent(this, new TPlayerStateEvent(state));
}

bool TPlayer::event(QEvent *event)
{
    if (event->type() == TPlayerStateEvent::type()) {
        int state = static_cast<TPlayerStateEvent *>(event)->wParam;
        if (OnStateChange) {
            PlayState = state;
            // A copy: the callback may replace itself or delete this engine later.
            TStateChangeEvent callback = OnStateChange;
            callback(this, state);
        }
        return true;
    }
    return QWidget::event(event);
}

bool TPlayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent *>(event)->size()));
    return QWidget::eventFilter(watched, event);
}

std::string TPlayer::FileTitle(const std::string &location)
{
    std::string path = location.substr(0, location.find_first_of("?#"));
    auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace ferlio
