// TfrmMain's share of the talking clock: its sounds, and speaking the time with the player muted
// meanwhile when the user asked for it.

#include "mainwindow/main_window.h"

#include "foundation/app_paths.h"
#include "foundation/threads_manager.h"
#include "mainwindow/program_clock.h"
#include "mainwindow/talking_clock.h"
#include "platform/fs/files.h"
#include "update/update_job_ids.h"
#include "video/ferlio_video.h"

#include <QPointer>

#include <optional>

namespace ferlio {

bool TfrmMain::TalkingClockSoundsReady()
{
    // Found as the talking clock finds its files: folder and file names in any case.
    const std::optional<std::string> folder = platform::findFileNoCase(GetSoundPath(), CurLanguage());
    if (folder && platform::findFileNoCase(*folder, "0.wav"))
        return true;
    ThreadsManager().StartUpdate(kSoundsJob, true);
    return false;
}

void TfrmMain::SayTime()
{
    if (talkingClock_)
        return;
    mutedForTalkingClock_ = settings_.MuteTalkClock;
    if (mutedForTalkingClock_) {
        savedMuteForTalkingClock_ = playback_->GetMute();
        playback_->SetMute(true);
    }
    QPointer<TfrmMain> self(this);
    talkingClock_ = TTalkingClock::Start(Clock().Now(), [self] {
        if (!self)
            return;
        self->talkingClock_ = nullptr;
        if (self->mutedForTalkingClock_)
            self->playback_->SetMute(self->savedMuteForTalkingClock_);
        self->mutedForTalkingClock_ = false;
    });
}

} // namespace ferlio
