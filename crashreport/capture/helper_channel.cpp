#include "crashreport/capture/helper_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace crashtrap {
namespace {

constexpr std::size_t kMessageLimit = std::size_t(64) << 20; // a report with its lists fits many times

// A decimal number up to the line end at `at`; advances past the line feed.
bool takeNumber(std::string_view text, std::size_t &at, char end, std::size_t &value)
{
    const auto stop = text.find(end, at);
    if (stop == std::string_view::npos)
        return false;
    const std::string_view digits = text.substr(at, stop - at);
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
        return false;
    at = stop + 1;
    return true;
}

enum class TRead { Data, Nothing, Closed };

TRead readSome(int fd, std::string &buffer)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            return TRead::Data;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? TRead::Nothing : TRead::Closed;
    }
}

bool waitReadable(int fd, int timeoutMs)
{
    pollfd p {fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

} // namespace

std::string EncodeHelperMessage(const THelperMessage &message)
{
    std::string out = message.Name + " " + std::to_string(message.Values.size()) + "\n";
    for (const std::string &value : message.Values)
        out.append(std::to_string(value.size())).append("\n").append(value).append("\n");
    return out;
}

THelperTake TakeHelperMessage(std::string &buffer, THelperMessage &message)
{
    const std::string_view text = buffer;
    const auto blank = text.find(' ');
    const auto lineEnd = text.find('\n');
    if (blank == std::string_view::npos || lineEnd == std::string_view::npos || blank > lineEnd)
        return lineEnd == std::string_view::npos && text.size() < 64 ? THelperTake::Partial
                                                                     : THelperTake::Damaged;
    std::size_t at = blank + 1, count = 0;
    if (!takeNumber(text, at, '\n', count) || count > kMessageLimit)
        return THelperTake::Damaged;
    THelperMessage taken;
    taken.Name.assign(text.substr(0, blank));
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t size = 0;
        if (text.find('\n', at) == std::string_view::npos)
            return text.size() - at < 24 ? THelperTake::Partial : THelperTake::Damaged;
        if (!takeNumber(text, at, '\n', size) || size > kMessageLimit)
            return THelperTake::Damaged;
        if (text.size() < at + size + 1)
            return THelperTake::Partial;
        if (text[at + size] != '\n')
            return THelperTake::Damaged;
        taken.Values.emplace_back(text.substr(at, size));
        at += size + 1;
    }
    buffer.erase(0, at);
    message = std::move(taken);
    return THelperTake::Whole;
}

bool WriteHelperMessage(int fd, const THelperMessage &message)
{
    const std::string bytes = EncodeHelperMessage(message);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

THelperChannel::THelperChannel(int fd) : fd_(fd) {}

bool THelperChannel::SendChoice(int choice)
{
    return fd_.valid() && WriteHelperMessage(fd_.get(), {"choice", {std::to_string(choice)}});
}

std::optional<std::vector<std::string>> THelperChannel::Ask(const std::vector<std::string> &request,
                                                            std::chrono::milliseconds limit,
                                                            const std::function<void()> &whileWaiting)
{
    if (!fd_.valid())
        return std::nullopt;
    const std::string number = std::to_string(++sequence_);
    THelperMessage message {"request", {number}};
    message.Values.insert(message.Values.end(), request.begin(), request.end());
    if (!WriteHelperMessage(fd_.get(), message)) {
        fd_.reset();
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        THelperMessage answer;
        switch (TakeHelperMessage(buffer_, answer)) {
        case THelperTake::Whole:
            if (answer.Name == "answer" && !answer.Values.empty() && answer.Values.front() == number) {
                answer.Values.erase(answer.Values.begin());
                return answer.Values;
            }
            continue; // an answer that came too late for an earlier request
        case THelperTake::Damaged:
            fd_.reset();
            return std::nullopt;
        case THelperTake::Partial:
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        if (whileWaiting)
            whileWaiting();
        if (waitReadable(fd_.get(), static_cast<int>(std::min<long long>(left.count(), 20))) &&
            readSome(fd_.get(), buffer_) == TRead::Closed) {
            fd_.reset();
            return std::nullopt;
        }
    }
}

std::optional<int> ServeHelperChannel(int fd, int helperPid, const THelperAnswer &answer,
                                      const std::function<void()> &whileWaiting)
{
    std::optional<int> choice;
    std::string buffer;
    bool open = true;
    for (;;) {
        THelperMessage message;
        const THelperTake taken = TakeHelperMessage(buffer, message);
        if (taken == THelperTake::Damaged)
            return std::nullopt; // not ours to trust
        if (taken == THelperTake::Whole) {
            if (message.Name == "choice" && message.Values.size() == 1 && message.Values[0].size() == 1 &&
                message.Values[0][0] >= '0' && message.Values[0][0] <= '2')
                choice = message.Values[0][0] - '0';
            else if (message.Name == "request" && !message.Values.empty()) {
                const std::string number = message.Values.front();
                message.Values.erase(message.Values.begin());
                THelperMessage reply {"answer", {number}};
                if (answer) {
                    const std::vector<std::string> values = answer(message.Values);
                    reply.Values.insert(reply.Values.end(), values.begin(), values.end());
                }
                WriteHelperMessage(fd, reply); // a helper that gave up is no harm
            }
            continue;
        }
        if (!open)
            return choice;
        if (whileWaiting)
            whileWaiting();
        if (waitReadable(fd, 10)) {
            open = readSome(fd, buffer) != TRead::Closed;
            continue;
        }
        // The helper ended: what it wrote is read to the end, as a process it left behind may hold its
        // end of the channel open.
        siginfo_t info {};
        if (helperPid > 0 &&
            ::waitid(P_PID, static_cast<id_t>(helperPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == helperPid) {
            while (readSome(fd, buffer) == TRead::Data) {
            }
            open = false;
        }
    }
}

} // namespace crashtrap
