/*
 * Composes a report as a MIME mail with base64 attachments and delivers it over SMTP, one session
 * per recipient. SendBySMTP splits the address list, finds the host for each recipient, builds the
 * text with SmtpMessageText, passes it through DotStuff and sends it between DATA and the closing
 * dot. The small helpers keep header values on one line and encode what plain ASCII cannot carry.
 * An error in one session becomes a warning and the loop goes on with the next recipient.
 */
#include "crashreport/delivery/smtp_report.h"

#include "crashreport/codec/base64.h"
#include "crashreport/core/system_texts.h"
#include "crashreport/core/text_utils.h"
#include "crashreport/delivery/crash_client_smtp.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace crashtrap {

namespace {

// Separates the message parts. It starts with "=_", a sequence base64 text cannot contain, so an
// encoded attachment never looks like a boundary.
constexpr const char *kBoundary = "=_xcjvnxkbhvfkxzhfdbvzldjhfv";
constexpr const char *kMessageIdHost = "crashtrap.localdomain";

// Turns each run of control characters into one space, so "a\r\nb" becomes "a b" and a subject
// cannot break into further header lines. The unsigned comparison leaves UTF-8 bytes alone.
std::string oneLine(std::string text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 32) {
            if (!blank)
                out += ' ';
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    return out;
}

// An empty file succeeds with empty content; false means that it could not be opened.
bool readFile(const std::string &name, std::string &out)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

std::string upper(const std::string &s)
{
    return UpperCase(s);
}

} // namespace

std::vector<std::string> SplitAddresses(const std::string &addresses)
{
    std::vector<std::string> list;
    SplitText(addresses, ",;", list, true, false);
    return list;
}

// A sender that already holds a quote or "<" is taken as a complete From value, with control
// characters blanked; otherwise the user name is put in front of the address.
std::string SmtpFromText(const std::string &sender, const std::string &userName)
{
    if (sender.find('"') != std::string::npos || sender.find('<') != std::string::npos) {
        std::string text = sender;
        for (char &c : text)
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';
        return text;
    }
    return "\"" + userName + "\" <" + sender + ">";
}

std::string EnvelopeAddress(const std::string &fromText)
{
    const auto at = fromText.find("\" <");
    // Skips the three characters of the separator and drops the closing ">": in "U" <a@b>, 9
    // characters long, the separator is at 2, so 3 characters from position 5 give a@b.
    if (at != std::string::npos && !fromText.empty())
        return fromText.substr(at + 3, fromText.size() - at - 4);
    return fromText;
}

// SMTP ends the message at a line holding a single dot, so a dot at the start of a line is doubled
// and the server removes it again. ".a\r\nb.c" becomes "..a\r\nb.c"; the start of the text counts
// as a line start.
std::string DotStuff(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

namespace {

bool ascii(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A subject beyond ASCII as UTF-8 encoded words (RFC 2047) of whole characters, one per folded line,
// so that it reaches the reader as it was written.
std::string headerText(const std::string &text)
{
    if (ascii(text))
        return text;
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        // 45 bytes make 60 base64 characters, 72 with the markers, which stays within the 75
        // allowed for an encoded word.
        std::size_t end = std::min(text.size(), start + 45);
        // Steps back while the cut would fall inside a UTF-8 character: if byte 45 is a
        // continuation byte, the piece ends before that character. The lower bound keeps at least
        // one byte, so the outer loop advances even on malformed text.
        while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        out += (out.empty() ? "" : "\r\n ") + std::string("=?UTF-8?B?") +
               EncodeBase64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

} // namespace

// Builds headers, body part and attachments. Each piece ends with a line break, so the next
// boundary starts on its own line, as MIME requires.
std::string SmtpMessageText(const std::string &date, const std::string &from, const std::string &subject,
                            const std::string &recipient, const std::string &body,
                            const std::vector<TSendFile> &files, const std::string &messageId)
{
    const std::string boundary = kBoundary;
    std::string m =
        "Date: " + date + "\r\nFrom: " + from + "\r\nSubject: " + headerText(oneLine(subject)) + "\r\nTo: <" +
        recipient + ">\r\nContent-Type: multipart/mixed; boundary=\"" + boundary +
        "\";\r\nMIME-Version: 1.0\r\nMessage-ID: <" + messageId + "@" + kMessageIdHost + ">\r\n\r\n" +
        "This is a multi-part message in MIME format\r\n\r\n" + "--" + boundary +
        (ascii(body) ? "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
                     : "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
                       "8bit\r\n\r\n") +
        body + "\r\n";
    for (const TSendFile &file : files) {
        std::string bytes;
        if (!readFile(file.Path, bytes))
            continue; // vanished since the list was made
        const std::string type =
            upper(file.Path).ends_with(".PNG") ? "image/png" : "application/octet-stream";
        m += "--" + boundary + "\r\nContent-Type: " + type + ";\r\n        name=\"" + file.SendName +
             "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n        "
             "filename=\"" +
             file.SendName + "\"\r\n\r\n";
        const std::string encoded = EncodeBase64(bytes);
        // Cuts the base64 text into lines of 80 characters; the last may be shorter, and an empty
        // file adds none.
        for (std::size_t i = 0; i < encoded.size(); i += 80)
            m += encoded.substr(i, 80) + "\r\n";
    }
    return m + "--" + boundary + "--\r\n";
}

// Returns true when at least one recipient's message was accepted; the others are reported through
// the Warning callback. An empty address list returns false without a warning.
bool SendBySMTP(const TSmtpRequest &request, const TSmtpCallbacks &cb)
{
    const auto text = [&](int n) { return cb.Text ? cb.Text(n) : std::string(); };
    const auto status = [&](const std::string &s) {
        if (cb.Status)
            cb.Status(s);
    };
    const std::vector<std::string> recipients = SplitAddresses(request.Addresses);
    const std::string from = SmtpFromText(request.Sender, request.UserName);
    bool anySent = false;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const std::string &recipient = recipients[i];
        const std::string prefix =
            text(111) + " " + std::to_string(i + 1) + "/" + std::to_string(recipients.size()) + ": ";
        try {
            std::string host = request.Host;
            std::uint16_t port = request.Port;
            // Logging in applies to the configured server only; mail exchangers found by lookup
            // are addressed without it.
            const bool login = !request.Direct && (!request.User.empty() || !request.Password.empty());
            if (request.Direct) {
                // The lookup needs the domain after the "@". The exception is caught below, so
                // only this recipient is given up.
                if (recipient.find('@') == std::string::npos)
                    throw ECrashSocketError("The address \"" + recipient + "\" has no domain.");
                status(prefix + text(112));
                host = GetMXServer(recipient, request.TimeoutMs, request.Dns);
                port = request.DirectPort;
            }
            status(prefix + text(114));
            TCrashClientSMTP smtp(host, request.TimeoutMs, port);
            smtp.Connect();
            status(prefix + text(115));
            if (!login) {
                smtp.SendCommand("HELO " + request.LocalHost, {250});
                smtp.SendCommand("RSET", {250});
            } else {
                // AUTH is an extension of SMTP, so a session that logs in greets with EHLO instead
                // of HELO.
                smtp.SendCommand("EHLO " + request.LocalHost, {250});
                smtp.SendCommand("RSET", {250, 220});
                // 500 and 502 say that the server does not know the command; accepting them lets
                // the session go on to MAIL FROM without a login.
                smtp.SendCommand("AUTH LOGIN", {334, 500, 502});
                smtp.SendCommand(EncodeBase64(request.User), {334, 500, 502});
                smtp.SendCommand(EncodeBase64(request.Password), {235, 500, 502});
            }
            smtp.SendCommand("MAIL FROM:<" + EnvelopeAddress(from) + ">", {250});
            status(prefix + text(116));
            smtp.SendCommand("RCPT TO:<" + recipient + ">", {250, 251});
            smtp.SendCommand("DATA", {354});
            const auto id = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            // Built anew for each recipient because the To header and the message id differ.
            const std::string message =
                DotStuff(SmtpMessageText(InternetDate(std::time(nullptr)), from, request.Subject, recipient,
                                         request.Body, request.Files, std::to_string(id)));
            smtp.OnSent = [&](TCrashClientSocket &, std::size_t sent, std::size_t total) {
                if (cb.Progress && total > 0)
                    cb.Progress(static_cast<int>(sent * 100 / total));
            };
            smtp.SendText(message);
            // Limits the percentage to the message text; the commands after it are not reported as
            // progress.
            smtp.OnSent = nullptr;
            // The dot ends the data, and 250 is the server's acceptance of the message, so success
            // is recorded only after it.
            smtp.SendCommand(".", {250});
            smtp.Disconnect();
            anySent = true;
        } catch (const std::exception &e) {
            if (cb.Warning)
                cb.Warning("SMTP: " + recipient + ": " + e.what());
        }
    }
    return anySent;
}

} // namespace crashtrap
