#pragma once

// What the task window asks of the rest of the program: the playlist window's channel tree as a
// menu, a message box with a caption of its own and the program's clock. The main window
// implements it; tests fake it. Main thread.

#include "platform/fs/date_time.h"

#include <functional>
#include <string>

class QMenu;

namespace ferlio {

class TPlanHost {
public:
    virtual ~TPlanHost() = default;

    // TfrmPlayList.BuildTreeMenu: fills menu with the channel tree; choosing a channel item calls
    // onClick with its id. Each item's data holds the id.
    virtual void BuildTreeMenu(QMenu &menu, const std::function<void(int id)> &onClick) = 0;
    // A message box with an information icon, owned by the task window.
    virtual void ShowMessage(const std::string &text, const std::string &caption) = 0;
    // The program's clock (local date-time).
    virtual platform::DateTime Now() = 0;
};

} // namespace ferlio
