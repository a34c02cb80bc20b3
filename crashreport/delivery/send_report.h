#pragma once

// Delivery of one report: the report files written to the private temporary folder, packed into
// "BugReport.zip" (with the screenshot and the attached files, encrypted with the zip password when
// set), then sent by e-mail (the desktop's mail client through xdg-email, or the mailto: link through
// xdg-open, SMTP through the configured server or straight to the recipients' mail exchangers) and/or
// by web (HTTP or HTTPS form upload, FTP, or a Bugzilla, FogBugz or Mantis tracker). The mail's
// subject and text have their %-variables expanded. A failure is an
// internal warning with its code (3 mail client, 4 mail link, 5 SMTP, 6 HTTP, 7 HTTPS, 8 FTP, 9 tracker)
// and never carries a password; with behaviour bit 0x20 the package of a failed send is kept beside the
// report log (the 10 newest kept packages remain). The temporary files are deleted whatever happened.
// Blocks; the thread that sends (the processing thread or the send thread).

#include "crashreport/core/options_record.h"
#include "crashreport/delivery/mx_lookup.h"
#include "crashreport/delivery/smtp_report.h"
#include "crashreport/delivery/web_encoding.h"
#include "crashreport/report/report_files.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace crashtrap {

class TInternalWarnings;

// The progress dialog as delivery sees it.
class ISendProgress {
public:
    virtual ~ISendProgress() = default;
    virtual void Open() = 0;
    virtual void SetStatus(const std::string &text) = 0;
    virtual void SetProgress(int percent) = 0; // only forward
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

// The event handlers that take part in sending.
struct TSendEvents {
    std::function<bool(int action)> Action;   // before/after actions 4 to 7; false cancels a channel
    std::function<bool(int errorCode)> Retry; // error codes 5 and 7; true asks for another attempt
    std::function<void(std::vector<std::string> &files)> AttachedFiles;
    std::function<void(TWebFields &fields)> WebFields;
};

struct TSendEnvironment {
    const TCrashOptionsRecord *Options = nullptr;
    std::function<std::string(int)> Text; // message texts, variables expanded
    std::string ReportText;
    std::string XmlText; // written as the XML report when send option bit 3 is set
    TReportFileNames Files;
    std::string LogFileName; // failed packages are kept in its folder
    std::tm ReportTime {};
    std::string ComputerName;
    bool KeepScreenshot = true; // the user's screenshot choice
    std::string ReproduceText;
    std::string ExceptionMessage, ExceptionClass, ProgramVersion;
    std::string UserName, LocalHost;
    TSendEvents Events;
    ISendProgress *Progress = nullptr;
    TInternalWarnings *Warnings = nullptr;
    std::function<void(const std::string &text)> Clipboard;
    std::function<void(const std::string &text, const std::string &caption, bool error)> MessageBox;
    // Starts a desktop helper (xdg-email, xdg-open) and returns its exit status; -1 when it cannot start.
    std::function<int(const std::vector<std::string> &argv)> Spawn;
    DnsLookupSettings Dns;
    std::uint16_t DirectSmtpPort = 25;
    std::uint32_t TimeoutMs = 30000;
    bool RelaxCertificateChecks = false;
    bool FtpPassive = true;
};

struct TSendResult {
    bool Ok = false;
    bool Shown = false;            // a tracker answer was shown already
    std::vector<std::string> Sent; // names of the packages that left
};

TSendResult SendReport(TSendEnvironment &env);

// Fills `files` with the files to send and packs them: one entry "BugReport.zip" when any exist.
void MakeReportZip(TSendEnvironment &env, bool forEmail, std::vector<std::string> &files);

// The mailto: link: every byte other than letters, digits and "-" percent-encoded (UTF-8 safe).
std::string MailToLink(const std::string &addresses, const std::string &subject, const std::string &body);

// Keeps the 10 newest kept packages ("BugReport*.zip") of the folder.
void PruneKeptPackages(const std::string &folder, std::size_t keep = 10);

// The packages handed to the desktop's mail program stay until it has read them, each in a folder of
// its own (named after the report time) in "<report log name>_mail" beside the report log. A later start
// of the program removes those older than a week; no more than 10 are ever kept.
constexpr std::size_t kKeptMailPackages = 10;
constexpr std::chrono::hours kMailPackageAge {24 * 7};
std::string MailPackageFolder(const std::string &logFileName);
// Removes the package folders older than maxAge (0: none for their age), then all but the `keep` newest.
void PruneMailPackages(const std::string &folder, std::size_t keep = kKeptMailPackages,
                       std::chrono::seconds maxAge = kMailPackageAge);

// Default Spawn: posix_spawnp and waitpid.
int SpawnAndWait(const std::vector<std::string> &argv);

} // namespace crashtrap
