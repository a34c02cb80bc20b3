/*
 * Connects to one IPv4 host, sends bytes, collects the answer and turns a failure into one text
 * with both logs in it. Connect opens the descriptor and starts the logs; the send and read
 * methods then work on that connection until Disconnect or a failed send or recv ends it. Reads
 * are layered: ReadReply calls WaitForData, which calls ReadAvailable, which drains the socket
 * through ReceiveWaiting. Socket failures go to RaiseError, which does not return.
 */
#include "crashreport/os/crash_client_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>

namespace crashtrap {

namespace {

constexpr std::size_t kSendPieceBytes = 1024;
constexpr int kQuietReadMs = 1000;
constexpr std::size_t kMaxErrorText = 1024;

std::string SystemErrorText(int code)
{
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

// The format must hold "%s": without it find gives npos and replace throws std::out_of_range. The
// text is put in as it is, so a percent sign within it does no harm.
std::string Quoted(const char *format, const std::string &text)
{
    std::string message = format;
    message.replace(message.find("%s"), 2, text);
    return message;
}

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll takes a negative time-out as "wait without end".
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

TCrashClientSocket::TCrashClientSocket(std::string host, uint32_t timeoutMs, bool stream, uint16_t port)
    : host_(std::move(host)), port_(port), stream_(stream), timeoutMs_(timeoutMs)
{
}

TCrashClientSocket::~TCrashClientSocket() = default;

void TCrashClientSocket::Connect()
{
    if (connected_)
        return;
    // Close-on-exec keeps a program started during the delivery from inheriting the connection.
    fd_.reset(::socket(AF_INET, (stream_ ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0));
    if (!fd_.valid())
        RaiseSystemError("Invalid socket: \"%s\".", errno);

    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = stream_ ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host_.c_str(), nullptr, &hints, &found) != 0 || !found) {
        fd_.reset();
        throw ECrashSocketError("Unable to resolve host \"" + host_ + "\".");
    }
    // The address is copied because freeaddrinfo releases the list it lies in. The lookup named no
    // service, so the port is filled in afterwards, in network byte order.
    sockaddr_in peer = *reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    ::freeaddrinfo(found);
    peer.sin_port = htons(port_);

    int blocking = 0;
    ::ioctl(fd_.get(), FIONBIO, &blocking);
    int result;
    do
        result = ::connect(fd_.get(), reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
    while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Closing the descriptor may change errno, so it is saved first.
        int code = errno;
        fd_.reset();
        RaiseSystemError("Connection error: \"%s\"", code);
    }

    connected_ = true;
    peerClosed_ = false;
    const auto *ip = reinterpret_cast<const unsigned char *>(&peer.sin_addr.s_addr);
    socketLog_ = "Connected to " + std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." +
                 std::to_string(ip[2]) + "." + std::to_string(ip[3]) + " port " + std::to_string(port_) +
                 "\r\n";
    errorLog_.clear();
}

void TCrashClientSocket::Disconnect()
{
    if (!fd_.close()) {
        // The state is set before raising, since nothing after the throw would run. The logs are
        // cleared further down, so the error text still has them.
        connected_ = false;
        RaiseSystemError("Cannot close the socket: \"%s\"", errno);
    }
    connected_ = false;
    peerClosed_ = false;
    socketLog_.clear();
    errorLog_.clear();
}

// Repeats send until all bytes are taken, because the kernel may accept a part. The result is
// short when the socket would block; other errors drop the connection and throw.
std::size_t TCrashClientSocket::SendBuffer(const void *bytes, std::size_t length)
{
    if (!connected_)
        return 0;
    const auto *data = static_cast<const char *>(bytes);
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a peer that hangs up must not kill the program with SIGPIPE.
        ssize_t n = ::send(fd_.get(), data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            int code = errno;
            DropConnection();
            RaiseSystemError("Error into \"send\": \"%s\"", code);
        }
        sent += static_cast<std::size_t>(n);
    }
    // From here the error log gathers just what the peer answers to this send.
    errorLog_.clear();
    return sent;
}

// 2500 bytes go out as 1024, 1024 and 452, and OnSent reports 1024, 2048 and 2500 of 2500. A short
// piece ends the loop after its event, so the result can be less than the text's size.
std::size_t TCrashClientSocket::SendText(std::string_view text)
{
    std::size_t total = 0;
    while (total < text.size()) {
        std::size_t piece = std::min(kSendPieceBytes, text.size() - total);
        std::size_t sent = SendBuffer(text.data() + total, piece);
        total += sent;
        if (OnSent)
            OnSent(*this, total, text.size());
        if (sent < piece)
            break;
    }
    return total;
}

bool TCrashClientSocket::ReceiveWaiting(std::string &out)
{
    // FIONREAD tells how much can be read now, so the buffer fits what is waiting.
    int waiting = 0;
    if (::ioctl(fd_.get(), FIONREAD, &waiting) != 0)
        waiting = 0;
    // Nothing counted: a pending error (such as a refused UDP port) or the peer's close still shows
    // through recv.
    std::vector<char> buffer(waiting > 0 ? static_cast<std::size_t>(waiting) : 1);
    // With nothing counted this is a one-byte look. MSG_PEEK leaves the data queued; a real
    // one-byte read would throw away the rest of a datagram that arrived in between.
    ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT | (waiting > 0 ? 0 : MSG_PEEK));
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    if (n < 0) {
        int code = errno;
        DropConnection();
        RaiseSystemError("Error into \"recv\": \"%s\"", code);
    }
    if (n == 0) {
        // On TCP zero bytes mean that the peer has closed; on UDP they can be an empty datagram,
        // so the flag is left alone.
        if (stream_)
            peerClosed_ = true;
        return false;
    }
    if (waiting <= 0)
        return false; // only peeked; FIONREAD counts it next time
    std::string_view received(buffer.data(), static_cast<std::size_t>(n));
    out += received;
    socketLog_ += received;
    errorLog_ += received;
    return true;
}

void TCrashClientSocket::ReadAvailable(std::string &out)
{
    if (!connected_)
        return;
    while (ReceiveWaiting(out)) {
        pollfd watch {fd_.get(), POLLIN, 0};
        int ready;
        do
            ready = ::poll(&watch, 1, kQuietReadMs);
        while (ready < 0 && errno == EINTR);
        // A quiet second or a failed poll ends the reading. What was received stays in the
        // caller's string.
        if (ready <= 0)
            return;
    }
}

void TCrashClientSocket::WaitForData(std::string &out)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    // The caller's string may already hold text, so arrival is judged by growth, not by being
    // non-empty.
    const std::size_t before = out.size();
    for (;;) {
        ReadAvailable(out);
        // Tested before the deadline, so a time-out of 0 still makes one attempt to read. The
        // deadline limits the wait for the first data; ReadAvailable may go on past it while data
        // keeps coming.
        if (out.size() > before || peerClosed_ || !connected_)
            return;
        int left = MsLeft(deadline);
        if (left == 0)
            return;
        pollfd watch {fd_.get(), POLLIN, 0};
        ::poll(&watch, 1, left);
    }
}

void TCrashClientSocket::ReadReply(std::string &out)
{
    const std::size_t before = out.size();
    WaitForData(out);
    if (out.size() == before)
        RaiseError("Socket timeout.");
}

void TCrashClientSocket::RaiseSystemError(const char *format, int code)
{
    RaiseError(Quoted(format, SystemErrorText(code)));
}

void TCrashClientSocket::DropConnection()
{
    // The logs stay for the error text that follows; the next Connect starts them afresh.
    fd_.reset();
    connected_ = false;
}

void TCrashClientSocket::RaiseError(const std::string &message)
{
    std::string text;
    // A message that already contains the socket log must not show it twice. At the front it is
    // moved under the "Socket log" heading; elsewhere just the error log is added.
    if (socketLog_.empty() || message.find(socketLog_) == std::string::npos)
        text = message + "\r\n\r\nError log:\r\n" + errorLog_ + "\r\n\r\nSocket log:\r\n" + socketLog_;
    else if (message.starts_with(socketLog_))
        text = "Error log:\r\n" + errorLog_ + "\r\n\r\nSocket log:\r\n" + message;
    else
        text = message + "\r\n\r\nError log:\r\n" + errorLog_;
    text += "\r\n\r\nDestination: " + host_ + ":" + std::to_string(port_);
    if (OnError)
        OnError(*this, -1, text);
    if (text.size() > kMaxErrorText)
        text = text.substr(0, kMaxErrorText) + "...";
    // Tested after OnError, so the handler gets the text even when the exception carries none.
    if (quietErrors_)
        throw ECrashSilentAbort();
    throw ECrashSocketError(text);
}

} // namespace crashtrap
