/*
 * Implements SMTP as strict turns of one command and one reply. Connect consumes the greeting, and
 * SendCommand then sends a line and has CheckReply store the answer, whose code also decides how
 * the next line is logged.
 */
#include "crashreport/delivery/crash_client_smtp.h"

#include <algorithm>
#include <cctype>

namespace crashtrap {

namespace {
constexpr int kAskingForCredential = 334;
}

int SmtpReplyCode(const std::string &reply)
{
    std::size_t digits = 0;
    // Stopping at nine digits keeps std::stoi within the range of int.
    while (digits < reply.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(reply[digits])))
        ++digits;
    return digits == 0 ? -1 : std::stoi(reply.substr(0, digits));
}

TCrashClientSMTP::TCrashClientSMTP(std::string host, uint32_t timeoutMs, uint16_t port)
    : TCrashClientSocket(std::move(host), timeoutMs, true, port)
{
}

void TCrashClientSMTP::Connect()
{
    if (Connected())
        return;
    TCrashClientSocket::Connect();
    if (!CheckReply({220}))
        RaiseError(SocketLog());
}

bool TCrashClientSMTP::CheckReply(const std::vector<int> &codes)
{
    lastReply_.clear();
    ReadReply(lastReply_);
    lastCode_ = SmtpReplyCode(lastReply_);
    return lastCode_ >= 0 && std::find(codes.begin(), codes.end(), lastCode_) != codes.end();
}

bool TCrashClientSMTP::SendCommand(std::string command, const std::vector<int> &codes)
{
    if (!command.ends_with("\r\n"))
        command += "\r\n";
    // Has to be taken before CheckReply below overwrites lastCode_ with the answer to this very
    // line.
    const bool secret = lastCode_ == kAskingForCredential;
    if (SendText(command) != command.size())
        return false;
    AppendSocketLog(secret ? "***\r\n" : command);
    ClearErrorLog();
    if (!CheckReply(codes))
        RaiseError(SocketLog());
    return true;
}

} // namespace crashtrap
