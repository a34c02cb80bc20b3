#pragma once

// A minimal blocking IPv4 client socket (TCP or UDP) for the crash reporter's own delivery. It keeps
// two logs: the socket log (everything sent and received since connecting, starting with the
// "Connected to" line) and the error log (what was received since the last send).
//
// Every failure throws ECrashSocketError whose text is the message, the logs and the destination, cut
// to 1024 characters plus "..."; with quiet errors an ECrashSilentAbort is thrown instead. The on-error
// event sees the whole text first. Times in milliseconds. An object belongs to one thread.

#include "crashreport/os/scoped_fd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crashtrap {

class ECrashSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Kept for callers that catch it; BSD sockets are part of libc, so nothing throws it.
class ECrashFuncNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown in place of ECrashSocketError when errors are quiet.
class ECrashSilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

class TCrashClientSocket {
public:
    using ErrorEvent = std::function<void(TCrashClientSocket &sender, int code, const std::string &text)>;
    using SentEvent = std::function<void(TCrashClientSocket &sender, std::size_t sent, std::size_t total)>;

    // stream true: TCP, false: UDP.
    TCrashClientSocket(std::string host, uint32_t timeoutMs, bool stream, uint16_t port);
    virtual ~TCrashClientSocket();
    TCrashClientSocket(const TCrashClientSocket &) = delete;
    TCrashClientSocket &operator=(const TCrashClientSocket &) = delete;

    virtual void Connect(); // nothing when already connected
    virtual void Disconnect();

    // One send; returns the bytes sent (0 when not connected).
    std::size_t SendBuffer(const void *bytes, std::size_t length);
    // Sends in pieces of at most 1024 bytes, firing OnSent after each; returns the total sent.
    std::size_t SendText(std::string_view text);
    // Appends what is waiting, then what follows without a pause of a whole second.
    void ReadAvailable(std::string &out);
    // ReadAvailable until something arrived or the time-out passed.
    void WaitForData(std::string &out);
    // WaitForData; nothing at all throws "Socket timeout.".
    void ReadReply(std::string &out);

    bool Connected() const { return connected_; }
    const std::string &Host() const { return host_; }
    uint16_t Port() const { return port_; }
    const std::string &SocketLog() const { return socketLog_; }
    const std::string &ErrorLog() const { return errorLog_; }
    void SetTimeout(uint32_t timeoutMs) { timeoutMs_ = timeoutMs; }
    void SetQuietErrors(bool quiet) { quietErrors_ = quiet; }

    ErrorEvent OnError;
    SentEvent OnSent;

protected:
    // Composes the full error text, fires OnError and throws.
    [[noreturn]] void RaiseError(const std::string &message);
    void AppendSocketLog(std::string_view text) { socketLog_ += text; }
    void ClearErrorLog() { errorLog_.clear(); }

private:
    [[noreturn]] void RaiseSystemError(const char *format, int code);
    bool ReceiveWaiting(std::string &out); // false when nothing was waiting
    void DropConnection();

    std::string host_;
    uint16_t port_;
    bool stream_;
    uint32_t timeoutMs_;
    bool quietErrors_ = false;
    bool connected_ = false;
    bool peerClosed_ = false;
    ScopedFd fd_;
    std::string socketLog_;
    std::string errorLog_;
};

} // namespace crashtrap
