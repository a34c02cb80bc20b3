#include "mainwindow/main_timer.h"

#include "foundation/app_paths.h"
#include "update/update_job_ids.h"

#include <filesystem>

#include <cmath>
#include <cstdio>

namespace ferlio {

std::string ClockText(DateTime now)
{
    const platform::DateTimeParts parts = platform::decodeDateTime(now);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", parts.hour, parts.minute);
    return text;
}

TMainTimer::TMainTimer(const MainSettings &settings, TMainTimerHost &host, const TProgramClock &clock,
                       PlanListGetter planList)
    : settings_(settings), host_(host), clock_(clock), planList_(std::move(planList))
{
    State.LastUpdateCheck = clock_.Now() - kUpdateInterval + 2 * kOneSecond;
}

bool TMainTimer::countDown(int &ticks)
{
    if (ticks <= 0)
        return false;
    return --ticks == 0;
}

void TMainTimer::Tick()
{
    const DateTime now = clock_.Now();

    if (host_.MainWindowShown())
        host_.ShowClock(ClockText(now));

    if (State.AutoPlayPending && settings_.AutoPlay) {
        State.AutoPlayPending = false;
        host_.Play();
    }

    if (State.ShutDownLock > 0)
        --State.ShutDownLock;
    else if (settings_.TimingShutDown && IsSameTimeOfDay(now, settings_.ShutDownTime))
        host_.DoTimedShutDown();

    if (settings_.TimingPlay && State.TimingPlayLock < 1 && IsSameTimeOfDay(now, settings_.TimingPlayTime)) {
        State.TimingPlayLock = kTimingPlayLockTicks;
        host_.Play();
    }
    if (State.TimingPlayLock > 0)
        --State.TimingPlayLock;

    if (settings_.TimingRecord && !State.IsRecordingByTimer &&
        IsSameTimeOfDay(now, settings_.TimingRecordStartTime)) {
        State.IsRecordingByTimer = true;
        host_.StartRecord({});
    }
    if (settings_.TimingRecord && State.IsRecordingByTimer &&
        IsSameTimeOfDay(now, settings_.TimingRecordEndTime)) {
        host_.StopRecord();
        State.IsRecordingByTimer = false;
    }

    if (settings_.AutoTalkClock && now > State.TalkClockNextAllowed) {
        // Only 60, 30 and 15 are offered; anything below 1 read from User.ini means the default.
        const int interval =
            settings_.TalkClockInterval >= 1 ? settings_.TalkClockInterval : kDefaultTalkClockInterval;
        const int minuteOfDay = static_cast<int>(std::trunc(TimeOfDay(now) / kOneMinute + 1e-9)) % 1440;
        if (minuteOfDay % interval == 0) {
            host_.SayTime();
            State.TalkClockNextAllowed = now + kTalkClockPause;
        }
    }

    CheckPlanTasks(now);

    if ((settings_.AutoUpdate || State.FirstCheckPending) && now - State.LastUpdateCheck > kUpdateInterval) {
        State.LastUpdateCheck = now;
        State.FirstCheckPending = false;
        host_.SaveTree();
        host_.StartUpdate(kFullCheckJob, false);
    }

    if (countDown(State.InfoBarCountdown) && Info.HasItems())
        ShowNextInfoItem();
    if (countDown(State.InfoBrowserCountdown) && host_.RevealInfoBrowser())
        State.TrimCountdown = 2;
    if (countDown(State.TrimCountdown))
        host_.TrimWorkingSet();
}

bool TMainTimer::IsDayInTaskRange(const TPlanItem &item, DateTime date)
{
    // Day 0 (1899-12-30) was a Saturday: Monday counts 0.
    const int day = static_cast<int>(((static_cast<long long>(std::floor(date)) + 5) % 7 + 7) % 7);
    const int first = item.StartDay(), last = item.EndDay();
    if (last >= first)
        return first <= day && day <= last;
    return day >= first || day <= last;
}

void TMainTimer::CheckPlanTasks(DateTime now)
{
    TPlanList &list = planList_();
    const DateTime t = TimeOfDay(now);
    for (int i = 0; i < list.Count(); ++i) {
        TPlanItem &item = *list.Items(i);
        if (!item.Running) {
            bool start = false;
            switch (item.TimeType) {
            case ttOnce:
                start = item.Start <= now && now + kPlanStopMargin < item.End;
                break;
            case ttDaily:
                start = TimeOfDay(item.Start) <= t && t + kPlanStopMargin < TimeOfDay(item.End);
                break;
            case ttWeekly:
                start = IsDayInTaskRange(item, now) && TimeOfDay(item.Start) <= t &&
                        t + kPlanStopMargin < TimeOfDay(item.End);
                break;
            }
            if (start)
                StartPlanTask(item);
        } else {
            bool stop = false;
            switch (item.TimeType) {
            case ttOnce:
                stop = item.End <= now;
                break;
            case ttDaily:
                stop = TimeOfDay(item.End) <= t;
                break;
            case ttWeekly:
                stop = !IsDayInTaskRange(item, now) || t >= TimeOfDay(item.End);
                break;
            }
            if (stop)
                StopPlanTask(item);
        }
    }
}

void TMainTimer::StartPlanTask(TPlanItem &item)
{
    host_.StopRecord();
    host_.SetVolume(item.Volume);
    host_.PlayChannel(item.ChannelID);
    item.RecordStarted = item.Action == paRecord;
    if (item.RecordStarted)
        host_.StartRecord({});
    item.Running = true;
}

void TMainTimer::StopPlanTask(TPlanItem &item)
{
    if (item.RecordStarted)
        host_.StopRecord();
    item.RecordStarted = false;
    host_.StopPlay(true);
    item.Running = false;
}

void TMainTimer::SetInfoItems(const std::string &items, int count)
{
    Info.SetItems(items, count);
    State.InfoBarCountdown = 1;
}

void TMainTimer::ShowNextInfoItem()
{
    const std::optional<std::string> field = Info.NextField();
    if (!field || field->empty())
        return;
    State.InfoBrowserCountdown = 0;
    if ((*field)[0] == 'F') {
        const std::string file = GetCachePath() + std::to_string(Info.InfoCurrent);
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            host_.ShowInfoPicture(file, Info.InfoCount > 1);
            State.TrimCountdown = 2;
        }
    } else {
        host_.NavigateInfoBrowser(field->substr(1));
        State.TrimCountdown = 15;
    }
}

void TMainTimer::InfoPageLoaded()
{
    if (State.InfoBrowserCountdown != -1)
        State.InfoBrowserCountdown = 3;
    State.TrimCountdown = 3;
}

void TMainTimer::InfoNavigateError()
{
    State.InfoBrowserCountdown = -1;
    State.TrimCountdown = 2;
}

} // namespace ferlio
