#pragma once

// What the recorder window asks of the rest of the program: the video window's title of what plays
// and its playing of a file, the main window's record indicator, the plan list's notice of a
// recording stopped by hand and a message to the user. The main window implements it. Main thread.

#include "foundation/play_indicator.h"

#include <string>

namespace ferlio {

class TRecorderHost {
public:
    virtual ~TRecorderHost() = default;

    // TfrmFerlioVideo.GetCurTitle: the current channel's title, "" when nothing plays.
    virtual std::string GetCurTitle() = 0;
    // TfrmFerlioVideo.PlayUrls with an engine code ('0' lets the video window choose).
    virtual void PlayUrls(const std::string &urls, char engineCode) = 0;
    // TfrmMain.DrawPlayState: piRecording or piNotRecording.
    virtual void DrawPlayState(TPlayIndicator state) = 0;
    // TPlanList.UserRecordNotify.
    virtual void UserRecordNotify() = 0;
    // A fault the user must know of, in a message box.
    virtual void ShowMessage(const std::string &text) = 0;
};

} // namespace ferlio
