#include "channels/tester_attempt.h"

#include "channels/table_file.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "playback/engines/engine_factory.h"
#include "playback/engines/r_player.h"
#include "playback/engines/web_player.h"
#include "playback/resolve_location.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace ferlio {

namespace {

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool StripNoVideo(std::string &location)
{
    const std::string before = location;
    replaceAll(location, "?novideo&", "?");
    replaceAll(location, "?novideo", "");
    replaceAll(location, "&novideo", "");
    return location != before;
}

long long SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ChannelAttempt::ChannelAttempt(QWidget *panel) : panel_(panel)
{
    ShowMessage = [panel](const std::string &text) { ShowInfo(text, panel->window()); };
}

ChannelAttempt::~ChannelAttempt()
{
    if (waitCursor_)
        QGuiApplication::restoreOverrideCursor();
    if (engine_) {
        engine_->OnStateChange = nullptr;
        delete engine_.data();
    }
}

bool ChannelAttempt::realPlayerUsable()
{
    if (!realPlayerChecked_) {
        TRPlayer probe(panel_);
        realPlayerChecked_ = probe.IsAvailable();
    }
    return realPlayerChecked_;
}

void ChannelAttempt::ReleaseEngine()
{
    if (!engine_)
        return;
    engine_->OnStateChange = nullptr;
    engine_->Stop();
    // Later: the engine may be the one whose state is being delivered right now.
    engine_->deleteLater();
    engine_ = nullptr;
    engineKind_.reset();
}

void ChannelAttempt::makeEngine(char format)
{
    const EngineKind kind = EngineKindOf(format);
    if (engine_ && engineKind_ == kind)
        return;
    ReleaseEngine();
    // The panel owns the engine; ReleaseEngine hands it to deleteLater.
    engine_ = MakeEngine(kind, panel_).release();
    engineKind_ = kind;
}

ChannelAttempt::Outcome ChannelAttempt::Start(const std::string &rawLocation, char format)
{
    Stop();
    startMs_ = Clock();
    if (rawLocation.empty())
        return Outcome::Failed;
    std::string location = rawLocation;
    const bool isFile = FileExists(location);
    if (!isFile && !waitCursor_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor_ = true;
    }
    // The test engine never shows a picture, so a no-video request only has to go.
    StripNoVideo(location);
    const unsigned start = starts_;
    const auto cancel = asking_ = std::make_shared<std::atomic<bool>>(false);
    const ResolvedLocation resolved = ResolveLocation(location, format, isFile, *cancel);
    if (start != starts_)
        return Outcome::Overtaken;
    asking_.reset();
    location = resolved.stream;
    format = resolved.code;
    if (format == '1' || format == '4') {
        if (!realPlayerUsable()) {
            Stop();
            if (ShowMessage)
                ShowMessage(LangStrings(140));
            return Outcome::Failed;
        }
        if (format == '1' && !isFile)
            format = '4';
    }
    format_ = format;
    makeEngine(format);
    if (!engine_->IsAvailable()) {
        WriteLog("The test engine for \"" + location + "\" is not available", true);
        Stop();
        return Outcome::Failed;
    }
    engine_->OnStateChange = [this](TPlayer *sender, int state) { engineState(sender, state); };
    if (auto *web = qobject_cast<TWebPlayer *>(engine_.data())) {
        web->SetPageUrl(resolved.page);
        web->PageFormat = format;
    }
    engine_->SetMute(true);
    engine_->SetVolume(0);
    engine_->VideoVisible = false;
    QCoreApplication::removePostedEvents(engine_, TPlayerStateEvent::type());
    startMs_ = Clock();
    running_ = true;
    engine_->SetUrl(location);
    return Outcome::Started;
}

void ChannelAttempt::engineState(TPlayer *sender, int state)
{
    if (!running_ || sender != engine_)
        return;
    if (state == psPlaying || state == psEngineError) {
        running_ = false;
        if (waitCursor_) {
            QGuiApplication::restoreOverrideCursor();
            waitCursor_ = false;
        }
    }
    if (OnState)
        OnState(state);
}

void ChannelAttempt::Stop()
{
    ++starts_;
    if (asking_)
        *asking_ = true;
    asking_.reset();
    running_ = false;
    if (waitCursor_) {
        QGuiApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
    if (engine_) {
        engine_->Stop();
        QCoreApplication::removePostedEvents(engine_, TPlayerStateEvent::type());
    }
}

int ChannelAttempt::ElapsedSeconds() const
{
    return int((Clock() - startMs_) / 1000);
}

int ChannelAttempt::BitRate() const
{
    return engine_ ? engine_->GetBitRate() : 0;
}

} // namespace ferlio
