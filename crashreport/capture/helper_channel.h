#pragma once

// The channel between a failed process and its crash helper: a socket pair whose helper end the helper
// finds at kHelperChannelFd. Only the two of them write it, so what arrives is said on purpose: the
// helper's event requests (answered by the failed process, whose handlers they are) and, at the end,
// the user's choice. A helper that ends without writing a choice made none.
//
// A message is a name and a list of values: "<name> <count>\n", then per value "<size>\n<bytes>\n".

#include "crashreport/os/scoped_fd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace crashtrap {

constexpr int kHelperChannelFd = 3;
// How long the helper waits for the failed process to answer one event: a handler that hangs cannot
// keep the dialog.
constexpr std::chrono::milliseconds kHelperAnswerLimit {10000};

struct THelperMessage {
    std::string Name; // "request", "answer", "choice"
    std::vector<std::string> Values;

    bool operator==(const THelperMessage &) const = default;
};

std::string EncodeHelperMessage(const THelperMessage &message);

enum class THelperTake { Whole, Partial, Damaged };
// Takes the first message off the front of `buffer` when it is whole.
THelperTake TakeHelperMessage(std::string &buffer, THelperMessage &message);

// Writes all of it; false when the other end is gone.
bool WriteHelperMessage(int fd, const THelperMessage &message);

// The helper's end.
class THelperChannel {
public:
    explicit THelperChannel(int fd = -1);
    bool Valid() const { return fd_.valid(); }
    bool SendChoice(int choice);
    // Sends an event request and waits at most `limit` for its answer, calling `whileWaiting` between
    // looks (the dialog keeps painting). None when no answer came in time or the other end is gone;
    // a late answer is recognised by its number and dropped.
    std::optional<std::vector<std::string>> Ask(const std::vector<std::string> &request,
                                                std::chrono::milliseconds limit,
                                                const std::function<void()> &whileWaiting = {});

private:
    ScopedFd fd_;
    std::string buffer_;
    std::uint64_t sequence_ = 0;
};

// The failed process's end: answers each request with `answer` until the helper closes its end or
// ends, calling `whileWaiting` about every 10 ms; the choice the helper wrote, or none.
using THelperAnswer = std::function<std::vector<std::string>(const std::vector<std::string> &request)>;
std::optional<int> ServeHelperChannel(int fd, int helperPid, const THelperAnswer &answer,
                                      const std::function<void()> &whileWaiting = {});

} // namespace crashtrap
