#pragma once

// A report sent by SMTP: one message per recipient, either through the configured server (with AUTH
// LOGIN when a user or password is set) or straight to each recipient's mail exchanger on port 25.
// The message is multipart/mixed with the text body and each file in Base64 lines of 80 characters;
// lines starting with "." are dot-stuffed so that no line of the body can end the DATA early.
// Blocks; one thread.

#include "crashreport/delivery/mx_lookup.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crashtrap {

struct TSendFile {
    std::string Path;
    std::string SendName;
};

struct TSmtpRequest {
    bool Direct = false; // to each recipient's mail exchanger
    std::string Sender;
    std::string Host;
    std::uint16_t Port = 25;
    std::uint16_t DirectPort = 25; // of the mail exchangers
    std::string User, Password;
    std::string Addresses; // separated by "," or ";"
    std::string Subject;
    std::string Body;
    std::vector<TSendFile> Files;
    std::string UserName;  // the logged-on user, for the From text
    std::string LocalHost; // for HELO/EHLO
    std::uint32_t TimeoutMs = 30000;
    DnsLookupSettings Dns;
};

struct TSmtpCallbacks {
    std::function<void(const std::string &status)> Status; // "Message 1/2: Connecting with server..."
    std::function<void(int percent)> Progress;
    std::function<void(const std::string &text)> Warning; // one failure, never with a password in it
    std::function<std::string(int)> Text;                 // message texts
};

// True when the message reached at least one recipient.
bool SendBySMTP(const TSmtpRequest &request, const TSmtpCallbacks &callbacks);

// The items of an address list, trimmed, empty ones dropped.
std::vector<std::string> SplitAddresses(const std::string &addresses);
// The From text and the envelope address.
std::string SmtpFromText(const std::string &sender, const std::string &userName);
std::string EnvelopeAddress(const std::string &fromText);
// Every line that starts with "." gets a second one (RFC 5321 4.5.2).
std::string DotStuff(const std::string &text);
// The message text up to (not including) the final "." line; files that vanished are left out.
std::string SmtpMessageText(const std::string &date, const std::string &from, const std::string &subject,
                            const std::string &recipient, const std::string &body,
                            const std::vector<TSendFile> &files, const std::string &messageId);

} // namespace crashtrap
