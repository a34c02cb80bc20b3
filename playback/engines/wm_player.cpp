#include "playback/engines/wm_player.h"

#include "platform/media/wmp_control.h"

#include <QVBoxLayout>
#include <cmath>

namespace ferlio {

TWMPlayer::TWMPlayer(QWidget *hostPanel) : TPlayer(hostPanel)
{
    WMP = platform::WmpControl::create(this);
    if (!WMP)
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WMP);
    WMP->setStretchToFit(true);
    WMP->setUiMode("none");
    WMP->hide();
    WMP->settings().setEnableErrorDialogs(false);
    WMP->settings().setAutoStart(true);
    connect(WMP, &platform::WmpControl::OpenStateChange, this, &TWMPlayer::OpenStateChange);
    connect(WMP, &platform::WmpControl::PlayStateChange, this, &TWMPlayer::PlayStateChange);
    connect(WMP, &platform::WmpControl::MediaError, this, &TWMPlayer::MediaError);
    setEnabled(false);
}

TWMPlayer::~TWMPlayer()
{
    if (WMP) {
        disconnect(WMP, nullptr, this, nullptr);
        delete WMP;
    }
}

void TWMPlayer::SetBalance(int balance)
{
    Balance = balance;
    if (WMP)
        WMP->settings().setBalance(balance);
}

void TWMPlayer::SetVolume(int volume)
{
    Volume = volume;
    if (WMP && !Mute)
        WMP->settings().setVolume(volume);
}

void TWMPlayer::SetMute(bool mute)
{
    Mute = mute;
    if (!WMP)
        return;
    WMP->settings().setMute(mute);
    if (!mute)
        WMP->settings().setVolume(Volume);
}

int TWMPlayer::GetPosition()
{
    return WMP ? static_cast<int>(std::lround(WMP->controls().currentPosition() * 1000)) : 0;
}

void TWMPlayer::SetPosition(int positionMs)
{
    if (WMP)
        WMP->controls().setCurrentPosition(positionMs / 1000.0);
}

void TWMPlayer::SetUrl(const std::string &location)
{
    Url = location;
    if (WMP)
        WMP->setURL(location);
}

int TWMPlayer::GetBitRate()
{
    if (!WMP)
        return 0;
    int rate = WMP->network().bitRate();
    return rate > 0 ? rate : WMP->network().bandWidth();
}

int TWMPlayer::GetBufferingProgress()
{
    return WMP ? WMP->network().bufferingProgress() : 0;
}

int TWMPlayer::GetClipHeight()
{
    return WMP ? WMP->currentMedia().imageSourceHeight() : 0;
}

int TWMPlayer::GetClipWidth()
{
    return WMP ? WMP->currentMedia().imageSourceWidth() : 0;
}

bool TWMPlayer::GetFullScreen()
{
    return WMP && WMP->fullScreen();
}

void TWMPlayer::SetFullScreen(bool on)
{
    if (!WMP)
        return;
    WMP->setFullScreen(on);
    WMP->setStretchToFit(!on);
}

bool TWMPlayer::CanPause()
{
    return WMP && WMP->controls().isAvailable("pause");
}

void TWMPlayer::Play()
{
    if (WMP && WMP->controls().isAvailable("play"))
        WMP->controls().play();
}

void TWMPlayer::Pause()
{
    if (WMP && WMP->controls().isAvailable("pause"))
        WMP->controls().pause();
}

void TWMPlayer::Stop()
{
    if (WMP && WMP->controls().isAvailable("stop"))
        WMP->controls().stop();
}

void TWMPlayer::Next()
{
    if (WMP && WMP->controls().isAvailable("next"))
        WMP->controls().next();
}

void TWMPlayer::Previous()
{
    if (WMP && WMP->controls().isAvailable("previous"))
        WMP->controls().previous();
}

bool TWMPlayer::IsAvailable()
{
    return WMP != nullptr;
}

bool TWMPlayer::HasVideo()
{
    return WMP && !WMP->isHidden();
}

void TWMPlayer::OpenStateChange(int newState)
{
    switch (newState) {
    case 9:
    case 10:
        PostState(psConnecting);
        return;
    case 12:
        PostState(psOpening);
        return;
    case 13: {
        Duration = static_cast<int>(std::lround(WMP->currentMedia().duration() * 1000));
        Title = WMP->currentMedia().getItemInfo("Title");
        if (Title.empty())
            Title = FileTitle(WMP->URL());
        Author = WMP->currentMedia().getItemInfo("Author");
        Copyright = WMP->currentMedia().getItemInfo("Copyright");
        PostState(psMediaOpen);
        return;
    }
    default:
        return;
    }
}

void TWMPlayer::PlayStateChange(int newState)
{
    switch (newState) {
    case 1:
        PostState(psStopped);
        return;
    case 2:
        PostState(psPaused);
        return;
    case 6:
        PostState(psBuffering);
        return;
    case 7:
    case 11:
        PostState(psConnecting);
        return;
    case 8:
        PostState(psMediaEnded);
        return;
    case 3: {
        SetVolume(Volume);
        SetMute(Mute);
        SetBalance(Balance);
        Duration = static_cast<int>(std::lround(WMP->currentMedia().duration() * 1000));
        bool picture = VideoVisible && GetClipWidth() > 0 && GetClipHeight() > 0;
        WMP->setUiMode(picture ? "none" : "Invisible");
        WMP->setVisible(picture);
        PostState(psPlaying);
        return;
    }
    default:
        return;
    }
}

void TWMPlayer::MediaError()
{
    PostState(psEngineError);
}

} // namespace ferlio
