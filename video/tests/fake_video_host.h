/*
 * Setters store their argument in a public field or append it to a vector, and queries answer from
 * fields the test may set beforehand, so a test can play both sides of the host. Vectors keep the
 * whole sequence of calls, plain fields only the latest value, and counters just the number of
 * calls. The music list is the part with behaviour: ReplaceMusicFiles fills it, MoveNext and
 * SetMusicIndex move musicIndex, and GetCurrentMusic reads the entry there.
 */
#pragma once

// A VideoHost that records what the video window shows and answers its questions from fields.

#include "video/video_host.h"

#include <string>
#include <vector>

namespace ferlio::test {

class FakeVideoHost : public VideoHost {
public:
    void DrawPlayState(TPlayIndicator kind) override { indicators.push_back(kind); }
    void SetProgressPosition(double fraction) override { progress = fraction; }
    void SetTrayAnimate(bool on) override { trayAnimate = on; }
    void SetTrayAnimateInterval(int ms) override { trayInterval = ms; }
    void SetTrayHint(const std::string &hint) override { trayHint = hint; }
    void SetStateText(const std::string &text) override { stateTexts.push_back(text); }
    void SetSpeedText(const std::string &text) override { speed = text; }
    void SetRadioName(const std::string &title, const std::string &hint) override
    {
        radioName = title;
        radioHint = hint;
    }
    void SetElapsedDigits(const std::string &text) override { elapsedDigits = text; }
    // Writes both fields, while SetElapsedDigits leaves elapsed alone, so a test can tell a full
    // update from a change of the digits only.
    void SetElapsed(const std::string &text) override { elapsedDigits = elapsed = text; }
    void RepaintMain() override { ++repaints; }
    void SetRetryCountdown(int seconds) override { countdowns.push_back(seconds); }
    int InfoBarCountdown() override { return infoBar; }
    void SetInfoBarCountdown(int seconds) override { infoBar = seconds; }
    void SetTrimCountdown(int ticks) override { trim = ticks; }
    bool VideoFormVisible() override { return videoFormVisible; }
    ReconnectSettings Reconnection() override { return reconnection; }
    bool MainWindowShown() override { return mainShown; }
    void ShowAndRaise() override { ++raised; }
    int MoveResizeStyle() override { return moveResizeStyle; }
    void UserPlayNotify() override { ++playNotices; }
    // A negative hint steps the music list (round) when it has entries.
    int MoveNext(int hint) override
    {
        nextHints.push_back(hint);
        // With three entries, index 2 wraps to (2 + 1) % 3 = 0, and the starting -1 steps to 0.
        // The empty check also keeps the modulo from dividing by zero; an empty list answers
        // nextResult.
        if (hint < 0 && !music.empty()) {
            musicIndex = (musicIndex + 1) % static_cast<int>(music.size());
            return -1;
        }
        return nextResult;
    }
    int MovePrevious() override { return previousResult; }
    std::string GetCurrentMusic() override
    {
        return musicIndex >= 0 && musicIndex < static_cast<int>(music.size()) ? music[musicIndex]
                                                                              : std::string();
    }
    int ReplaceMusicFiles(const std::vector<std::string> &files) override
    {
        music = files;
        // No entry is current until MoveNext or SetMusicIndex picks one, so GetCurrentMusic
        // returns an empty string until then.
        musicIndex = -1;
        return static_cast<int>(files.size());
    }
    void SetMusicIndex(int index) override { musicIndex = index; }

    std::string lastState() const { return stateTexts.empty() ? std::string() : stateTexts.back(); }
    // -1 means that nothing was drawn since the vector was last cleared.
    int lastIndicator() const { return indicators.empty() ? -1 : indicators.back(); }

    std::vector<int> indicators;
    double progress = -1;
    bool trayAnimate = false;
    int trayInterval = 0;
    std::string trayHint;
    std::vector<std::string> stateTexts;
    // Starts as a real word so that a deliberate clearing to "" differs from no call at all.
    std::string speed = "unset";
    std::string radioName, radioHint;
    std::string elapsedDigits, elapsed;
    int repaints = 0;
    std::vector<int> countdowns;
    int infoBar = 0;
    int trim = 0;
    bool videoFormVisible = true;
    ReconnectSettings reconnection;
    bool mainShown = true;
    int raised = 0;
    int moveResizeStyle = 0;
    int playNotices = 0;
    std::vector<int> nextHints;
    int nextResult = 0;
    int previousResult = 0;
    std::vector<std::string> music;
    int musicIndex = -1;
};

} // namespace ferlio::test
