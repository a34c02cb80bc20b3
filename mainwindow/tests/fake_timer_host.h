#pragma once

// A TMainTimerHost that notes every call as a line ("clock 09:00", "channel 1001", "record ''") and
// answers its questions from fields.

#include "mainwindow/main_timer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ferlio::test {

class FakeTimerHost : public TMainTimerHost {
public:
    bool MainWindowShown() override { return shown; }
    void ShowClock(const std::string &text) override { calls.push_back("clock " + text); }
    void Play() override { calls.push_back("play"); }
    void PlayChannel(int id) override { calls.push_back("channel " + std::to_string(id)); }
    void StopPlay(bool byUser) override { calls.push_back(byUser ? "stop by user" : "stop"); }
    void SetVolume(int volume) override { calls.push_back("volume " + std::to_string(volume)); }
    void StartRecord(const std::string &name) override { calls.push_back("record '" + name + "'"); }
    void StopRecord() override { calls.push_back("stop record"); }
    void DoTimedShutDown() override { calls.push_back("shut down"); }
    void SayTime() override { calls.push_back("say time"); }
    void SaveTree() override { calls.push_back("save tree"); }
    void StartUpdate(std::uint8_t job, bool force) override
    {
        calls.push_back("update " + std::to_string(job) + (force ? " forced" : ""));
    }
    void ShowInfoPicture(const std::string &file, bool reload) override
    {
        calls.push_back("picture " + file.substr(file.rfind('/') + 1) + (reload ? " reload" : ""));
    }
    void NavigateInfoBrowser(const std::string &location) override
    {
        calls.push_back("navigate " + location);
    }
    bool RevealInfoBrowser() override
    {
        calls.push_back("reveal");
        return browser;
    }
    void TrimWorkingSet() override { calls.push_back("trim"); }

    std::vector<std::string> take() { return std::exchange(calls, {}); }

    bool shown = true;
    bool browser = true;
    std::vector<std::string> calls;
};

} // namespace ferlio::test
