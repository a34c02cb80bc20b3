#pragma once

// What the recorder window asks of the main window: the title of what plays, playing a recorded
// file, the record indicator, the plan list's notice and the recorder's messages.

#include "foundation/message_boxes.h"
#include "mainwindow/main_window.h"
#include "mainwindow/plan_list.h"
#include "recording/recorder_host.h"
#include "recording/recorder_window.h"
#include "video/ferlio_video.h"

namespace ferlio {

class MainRecorderHost : public TRecorderHost {
public:
    explicit MainRecorderHost(TfrmMain &main) : m_(main) {}

    std::string GetCurTitle() override { return m_.Playback().GetCurTitle(); }
    void PlayUrls(const std::string &urls, char engineCode) override
    {
        m_.Playback().PlayUrls(urls, "", engineCode);
    }
    void DrawPlayState(TPlayIndicator state) override { m_.DrawPlayState(state); }
    void UserRecordNotify() override { GetPlanList().UserRecordNotify(); }
    void ShowMessage(const std::string &text) override
    {
        QWidget *recorder = m_.Recorder();
        ShowInfo(text, recorder && recorder->isVisible() ? recorder : &m_);
    }

private:
    TfrmMain &m_;
};

} // namespace ferlio
