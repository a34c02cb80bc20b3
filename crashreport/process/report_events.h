#pragma once

// The events that a report's dialogs and its sending raise, answered by the program's handlers. In
// the failed process they run the registered handlers at once; in the crash helper each one is a
// request on the channel to the failed process, which runs its handlers while it waits for the helper
// and sends back what they left. Without an answer in time an event keeps its default: the dialog
// stays open, an action goes on, nothing is retried, the lists stay as they were.

#include "crashreport/delivery/web_encoding.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace crashtrap {

struct TExceptionInfo;
class THelperChannel;

struct TReportEvents {
    std::function<bool()> ButtonClick;        // the custom (help) button; true closes the dialog
    std::function<bool(int action)> Action;   // 0/1 around the dialog, 4 to 7 sending, 8 terminate chosen
    std::function<bool(int errorCode)> Retry; // true asks for another attempt
    std::function<void(std::vector<std::string> &files)> AttachedFiles;
    std::function<void(TWebFields &fields)> WebFields;
};

// The handlers registered in this process, for the exception `info`.
TReportEvents LocalReportEvents(const TExceptionInfo *info);

// Whether the exception is to be reported: another module's notify export first, then the registered
// handlers of its kind (handled or not), each of which may clear the flag.
bool NotifyHandlers(const TExceptionInfo *info);

// The custom data lines for the report: another module's export first, then the registered handlers.
std::vector<std::string> CustomDataLines(const TExceptionInfo *info);

// Requests on the helper's channel, each waiting at most `limit` for the answer while `whileWaiting`
// runs (the helper's windows keep painting).
TReportEvents ChannelReportEvents(THelperChannel &channel, std::chrono::milliseconds limit,
                                  std::function<void()> whileWaiting);

// The failed process's answer to one request of the helper, from `events`.
std::vector<std::string> AnswerReportEvent(const TReportEvents &events,
                                           const std::vector<std::string> &request);

} // namespace crashtrap
