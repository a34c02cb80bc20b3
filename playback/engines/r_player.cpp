#include "playback/engines/r_player.h"

#include "platform/media/real_control.h"

#include <QVBoxLayout>

namespace ferlio {
namespace {

std::string trimmed(const QString &text)
{
    return text.trimmed().toStdString();
}

} // namespace

TRPlayer::TRPlayer(QWidget *hostPanel) : TPlayer(hostPanel)
{
    RP = platform::RealControl::create(this);
    if (!RP)
        return;
    RP->SetControls("ImageWindow");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RP);
    RP->SetEnableContextMenu(false);
    RP->SetEnableMessageBox(false);
    RP->SetEnableDoubleSize(false);
    RP->SetNoLogo(true);
    using platform::RealControl;
    connect(RP, &RealControl::OnPlayStateChange, this, &TRPlayer::OnPlayStateChange);
    connect(RP, &RealControl::OnBuffering, this, [this](int percent) { Buffering = percent; });
    connect(RP, &RealControl::OnErrorMessage, this, [this] { PostState(psEngineError); });
    connect(RP, &RealControl::OnTitleChange, this, [this](const QString &text) { Title = trimmed(text); });
    connect(RP, &RealControl::OnAuthorChange, this, [this](const QString &text) { Author = trimmed(text); });
    connect(RP, &RealControl::OnCopyrightChange, this,
            [this](const QString &text) { Copyright = trimmed(text); });
    connect(RP, &RealControl::OnClipOpened, this, &TRPlayer::OnClipOpened);
    connect(RP, &RealControl::OnClipClosed, this, &TRPlayer::OnClipClosed);
    setEnabled(false);
}

TRPlayer::~TRPlayer()
{
    SourceSwitching = true;
    if (RP) {
        disconnect(RP, nullptr, this, nullptr);
        delete RP;
    }
}

void TRPlayer::SetBalance(int)
{
    // The control has no balance.
}

void TRPlayer::SetVolume(int volume)
{
    Volume = volume;
    if (RP && !Mute)
        RP->SetVolume(volume);
}

void TRPlayer::SetMute(bool mute)
{
    Mute = mute;
    if (!RP)
        return;
    RP->SetMute(mute);
    if (!mute)
        RP->SetVolume(Volume);
}

int TRPlayer::GetPosition()
{
    return RP ? RP->GetPosition() : 0;
}

void TRPlayer::SetPosition(int positionMs)
{
    if (RP)
        RP->SetPosition(positionMs);
}

void TRPlayer::SetUrl(const std::string &location)
{
    SourceSwitching = true;
    Url = location;
    if (!RP)
        return;
    std::string source = RP->GetSource();
    if (source == location || source == "file://" + location) {
        if (RP->GetPlayState() != 0)
            RP->DoStop();
        RP->SetSource("");
    }
    Copyright.clear();
    Author.clear();
    Title.clear();
    RP->SetSource(location);
    RP->DoPlay();
}

int TRPlayer::GetBitRate()
{
    if (!RP)
        return 0;
    int current = RP->GetBandwidthCurrent();
    return current > 0 ? current : RP->GetBandwidthAverage();
}

int TRPlayer::GetBufferingProgress()
{
    return Buffering;
}

int TRPlayer::GetClipHeight()
{
    return RP ? RP->GetClipHeight() : 0;
}

int TRPlayer::GetClipWidth()
{
    return RP ? RP->GetClipWidth() : 0;
}

bool TRPlayer::GetFullScreen()
{
    return RP && RP->GetFullScreen();
}

void TRPlayer::SetFullScreen(bool on)
{
    if (!RP)
        return;
    if (on)
        RP->SetFullScreen();
    else
        RP->SetOriginalSize();
}

bool TRPlayer::CanPause()
{
    return RP && RP->CanPause();
}

void TRPlayer::Play()
{
    if (RP)
        RP->DoPlay();
}

void TRPlayer::Pause()
{
    if (RP)
        RP->DoPause();
}

void TRPlayer::Stop()
{
    if (RP)
        RP->DoStop();
}

void TRPlayer::Next()
{
    if (RP)
        RP->DoNextItem();
}

void TRPlayer::Previous()
{
    if (RP)
        RP->DoPrevItem();
}

bool TRPlayer::IsAvailable()
{
    return RP != nullptr;
}

bool TRPlayer::HasVideo()
{
    return RP && !RP->isHidden();
}

void TRPlayer::OnPlayStateChange(int newState)
{
    int state = 0;
    switch (newState) {
    case 0:
        state = psStopped;
        break;
    case 1:
        state = psConnecting;
        break;
    case 2:
        SourceSwitching = false;
        state = psBuffering;
        break;
    case 3:
        SetVolume(Volume);
        SetMute(Mute);
        SetBalance(Balance);
        SourceSwitching = false;
        Duration = RP->GetLength();
        RP->setVisible(VideoVisible && RP->GetClipWidth() > 0 && RP->GetClipHeight() > 0);
        state = psPlaying;
        break;
    case 4:
        state = psPaused;
        break;
    default:
        break;
    }
    if (state != 0 && !SourceSwitching)
        PostState(state);
}

void TRPlayer::OnClipOpened(const QString &shortClipName, const QString &)
{
    SourceSwitching = false;
    Duration = RP->GetLength();
    if (Title.empty()) {
        std::string name = shortClipName.toStdString();
        Title = name.find("file://") == std::string::npos ? name : FileTitle(name);
    }
    PostState(psMediaOpen);
}

void TRPlayer::OnClipClosed()
{
    if (!SourceSwitching)
        PostState(psMediaEnded);
}

} // namespace ferlio
