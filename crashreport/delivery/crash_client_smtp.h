#pragma once

// The SMTP reply and command primitives on which the report's SMTP dialogue is built. A reply's code is
// the run of decimal digits at its start; a reply without one matches no code list. Failures throw
// ECrashSocketError (see TCrashClientSocket); a rejected command throws with the socket log as text.
// The line sent after a 334 reply (an AUTH LOGIN user name or password) goes into the socket log as
// "***", so credentials never reach an error text. One thread.

#include "crashreport/os/crash_client_socket.h"

#include <string>
#include <vector>

namespace crashtrap {

class TCrashClientSMTP : public TCrashClientSocket {
public:
    TCrashClientSMTP(std::string host, uint32_t timeoutMs, uint16_t port);

    // Connects and reads the greeting, which must carry code 220.
    void Connect() override;
    // Reads one reply; true when its code is in the list.
    bool CheckReply(const std::vector<int> &codes);
    // Sends the command (CR LF appended unless there) and checks the reply; throws when it does not match.
    bool SendCommand(std::string command, const std::vector<int> &codes);

    const std::string &LastReply() const { return lastReply_; }

private:
    std::string lastReply_;
    int lastCode_ = -1;
};

// The code at the start of an SMTP reply; -1 when it does not start with a digit.
int SmtpReplyCode(const std::string &reply);

} // namespace crashtrap
