/*
 * Writes a crash report to disk, packs it and sends it through the mail and web channels the
 * options select, then tidies up. SendReport builds one Sender and calls Run, which fixes the
 * order: report files, package, mail, web, result box, kept copy, deletion. The channels share the
 * package list that MakeReportZip fills, and note the extra names they create in a second list
 * that Run deletes last. A channel reports failure as false, mostly with a warning, and the event
 * handlers may cancel it or ask for another attempt. The remaining functions build the mail link,
 * prune kept packages and run a desktop helper.
 */
#include "crashreport/delivery/send_report.h"

#include "crashreport/codec/zip_writer.h"
#include "crashreport/core/internal_warning.h"
#include "crashreport/core/text_utils.h"
#include "crashreport/core/variables.h"
#include "crashreport/delivery/http_connection.h"
#include "crashreport/delivery/http_send_report.h"
#include "crashreport/delivery/web_location.h"
#include "crashreport/delivery/web_upload.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace crashtrap {

namespace fs = std::filesystem;

namespace {

// These two bits are tested in BehaviourOptions, the two below in SendOptions, so equal values in
// the two groups would not clash.
constexpr unsigned kBehaviourClipboardOnFailure = 0x10;
constexpr unsigned kBehaviourKeepFailedPackage = 0x20;
constexpr unsigned kSendOptionShowResult = 0x02;
constexpr unsigned kSendOptionProgress = 0x01;

// True for regular files only: an empty name, a directory or a path that cannot be examined all
// count as absent, and nothing is thrown.
bool exists(const std::string &name)
{
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(name, ec);
}

void writeFile(const std::string &name, const std::string &text)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string baseName(const std::string &path)
{
    return fs::path(path).filename().string();
}

std::string folderOf(const std::string &path)
{
    return fs::path(path).parent_path().string();
}

// Carries out one delivery. It keeps a reference to the environment, which must outlive it, and
// dereferences Options in the constructor, so that pointer must be set.
class Sender {
public:
    explicit Sender(TSendEnvironment &env)
        : env_(env), o_(*env.Options), subject_(ExpandVariables(o_.EmailSubject)),
          message_(ExpandVariables(o_.EmailMessage))
    {
    }

    TSendResult Run();

private:
    std::string text(int n) const { return env_.Text ? env_.Text(n) : std::string(); }
    void warn(int code, const char *name, const std::string &message)
    {
        if (env_.Warnings)
            env_.Warnings->Warn(code, name, 0, message, env_.Progress && env_.Progress->IsOpen());
    }
    // Without a handler each action is allowed, so a channel is cancelled only by a handler that
    // returns false.
    bool action(int code) { return !env_.Events.Action || env_.Events.Action(code); }
    // Without a handler the answer is no, which is what ends the do-while loops after one failed
    // attempt.
    bool retry(int code) { return env_.Events.Retry && env_.Events.Retry(code); }
    // The only place that opens the dialog, and only when the send option asks for it. The three
    // helpers below test IsOpen, so they do nothing when it was never opened.
    void openProgress()
    {
        if (env_.Progress && (o_.SendOptions & kSendOptionProgress) && !env_.Progress->IsOpen())
            env_.Progress->Open();
    }
    void status(const std::string &s)
    {
        if (env_.Progress && env_.Progress->IsOpen())
            env_.Progress->SetStatus(s);
    }
    // Clamped because callers pass computed percentages, and the dialog expects 0 to 100.
    void progress(int p)
    {
        if (env_.Progress && env_.Progress->IsOpen())
            env_.Progress->SetProgress(std::clamp(p, 0, 100));
    }
    void closeProgress()
    {
        if (env_.Progress && env_.Progress->IsOpen())
            env_.Progress->Close();
    }
    std::string sendName(const std::string &path) const
    {
        return DeliveredFileName(baseName(path), o_.SendOptions, env_.ComputerName, env_.ReportTime);
    }
    // The files under their send names, as links beside them in the private folder.
    std::vector<std::string> underSendNames(const std::vector<std::string> &files)
    {
        std::vector<std::string> out;
        for (const std::string &file : files) {
            const std::string named = (fs::path(file).parent_path() / sendName(file)).string();
            if (named != file) {
                std::error_code ec;
                // A link left by an earlier attempt would make create_hard_link fail, so the name
                // is freed first.
                fs::remove(named, ec);
                fs::create_hard_link(file, named, ec);
                // Hard links are not available on every file system; a real copy then takes the
                // link's place.
                if (ec)
                    fs::copy_file(file, named, fs::copy_options::overwrite_existing, ec);
                // Remembered for Run to delete. Retries can list a name twice, which does no harm
                // because removing a missing file is not an error.
                temporary_.push_back(named);
            }
            out.push_back(named);
        }
        return out;
    }

    std::vector<std::string> keptForMailProgram(const std::vector<std::string> &files);
    bool sendEmail();
    bool sendBySMTP(bool direct, const std::string &body);
    bool sendByMailClient(const std::string &body);
    bool sendByMailTo(const std::string &body);
    bool sendWeb();
    bool upload(int mode, const TWebLocation &location);
    bool sendByWebTracker(int mode, const TWebLocation &location);

    TSendEnvironment &env_;
    // Must stay declared before subject_ and message_: members are initialised in declaration
    // order, and both of those are expanded from o_.
    const TCrashOptionsRecord &o_;
    const std::string subject_, message_; // variables expanded
    // Filled by MakeReportZip: either empty or holding just the path of the zip.
    std::vector<std::string> files_;
    std::vector<std::string> temporary_;
    // Set once a tracker answer has been shown, so that Run does not put its own result box on top
    // of it.
    bool shown_ = false;
};

// Runs both channels even if the first one fails, and cleans up at the end in either case. With
// both send modes 0 nothing is sent and the result is Ok.
TSendResult Sender::Run()
{
    const TReportFileNames &names = env_.Files;
    std::string report = env_.ReportText;
    // Pads the written report to end in three line breaks: "abc" gets three, "abc\r\n" gets two.
    // Only this copy is padded; env_.ReportText stays as it was.
    while (!report.ends_with("\r\n\r\n\r\n"))
        report += "\r\n";
    writeFile(names.Report, report);
    if (o_.SendOptions & send_option::kXml)
        writeFile(names.Xml, env_.XmlText);

    bool ok = true;
    if (o_.EmailSendMode != 0) {
        MakeReportZip(env_, true, files_);
        ok = sendEmail();
    }
    if (o_.WebSendMode != 0) {
        // The mail package is reused for the web unless there was no mail channel or AppendSwitch
        // is set; in those cases it is built here, which also calls the AttachedFiles handler
        // again.
        if (o_.EmailSendMode == 0 || o_.AppendSwitch)
            MakeReportZip(env_, false, files_);
        // sendWeb stands first so that it still runs after a failed mail; with the operands
        // swapped, the short circuit would skip it.
        ok = sendWeb() && ok;
    }
    // The mail channel leaves the dialog open for the web channel, so it is closed here, before a
    // message box can appear.
    closeProgress();
    if (!ok && (o_.BehaviourOptions & kBehaviourClipboardOnFailure) && env_.Clipboard)
        env_.Clipboard(env_.ReportText);
    if ((o_.SendOptions & kSendOptionShowResult) && !shown_ && env_.MessageBox)
        env_.MessageBox(text(ok ? 144 : 145), text(0), !ok);

    TSendResult result;
    result.Ok = ok;
    result.Shown = shown_;
    // The copy has to be made before the deletion below, which removes the zip. Without a log file
    // name there is no folder to keep it in.
    if (!ok && (o_.BehaviourOptions & kBehaviourKeepFailedPackage) && exists(names.Zip) &&
        !env_.LogFileName.empty()) {
        const std::string folder = folderOf(env_.LogFileName);
        std::error_code ec;
        fs::create_directories(folder, ec);
        const std::string kept = (fs::path(folder) / sendName(names.Zip)).string();
        fs::copy_file(names.Zip, kept, fs::copy_options::overwrite_existing, ec);
        // Older packages are pruned only once the new one is in place, so a failed copy costs none
        // of them.
        if (!ec)
            PruneKeptPackages(folder);
    }
    // Errors are ignored: some of these files may never have been written, depending on the
    // options and on how far the send got.
    std::error_code ec;
    for (const std::string &name : {names.Zip, names.Xml, names.LastHtmlPage, names.Report})
        fs::remove(name, ec);
    for (const std::string &name : temporary_)
        fs::remove(name, ec);
    return result;
}

// Asks action 4 before the first attempt and signals action 5 after the last, whatever the
// outcome. A cancelled channel returns false, so Run treats it like a failed one.
bool Sender::sendEmail()
{
    if (!action(4))
        return false;
    const std::string body = message_ + (o_.AppendSwitch ? "\r\n\r\n\r\n" + env_.ReportText : std::string());
    bool ok = false;
    do {
        switch (o_.EmailSendMode) {
        case 2:
        case 3:
            openProgress();
            // Mode 2 goes through the configured server, mode 3 straight to the recipients' mail
            // exchangers.
            ok = sendBySMTP(o_.EmailSendMode == 3, body);
            break;
        case 1:
            // The mail link is tried only when the mail client could not be started or reported
            // failure.
            ok = sendByMailClient(body) || sendByMailTo(body);
            break;
        default:
            ok = false;
        }
    } while (!ok && retry(5));
    action(5);
    return ok;
}

// Copies the options into a request and hands it to SendBySMTP, with callbacks that lead back to
// the dialog and the warnings. No links are needed here, because each file travels as its path
// paired with its send name.
bool Sender::sendBySMTP(bool direct, const std::string &body)
{
    TSmtpRequest request;
    request.Direct = direct;
    request.Sender = o_.SmtpSender;
    request.Host = o_.SmtpHost;
    request.Port = o_.SmtpPort;
    request.DirectPort = env_.DirectSmtpPort;
    request.User = o_.SmtpUser;
    request.Password = o_.SmtpPassword;
    request.Addresses = o_.EmailAddresses;
    request.Subject = subject_;
    request.Body = body;
    for (const std::string &file : files_)
        request.Files.push_back({file, sendName(file)});
    request.UserName = env_.UserName;
    request.LocalHost = env_.LocalHost.empty() ? "localhost" : env_.LocalHost;
    request.TimeoutMs = env_.TimeoutMs;
    request.Dns = env_.Dns;
    // Checked up front so that an empty list gives a warning; SendBySMTP would just loop over
    // nothing and return false.
    if (SplitAddresses(request.Addresses).empty()) {
        warn(5, "SMTP", "SMTP: no recipient address is set.");
        return false;
    }
    // Direct mode needs no server name, since the host is looked up for each recipient.
    if (!direct && request.Host.empty()) {
        warn(5, "SMTP", "SMTP: no mail server is set.");
        return false;
    }
    TSmtpCallbacks callbacks;
    callbacks.Text = env_.Text;
    callbacks.Status = [this](const std::string &s) { status(s); };
    callbacks.Progress = [this](int p) { progress(p); };
    callbacks.Warning = [this](const std::string &s) { warn(5, "SMTP", s); };
    return SendBySMTP(request, callbacks);
}

// The mail program reads its attachments when the user sends, long after xdg-email returned and this
// report's temporary folder is gone: it gets copies in a folder of their own beside the report log.
std::vector<std::string> Sender::keptForMailProgram(const std::vector<std::string> &files)
{
    if (env_.LogFileName.empty())
        return underSendNames(files);
    const fs::path root = MailPackageFolder(env_.LogFileName);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &env_.ReportTime);
    fs::path folder = root / stamp;
    std::error_code ec;
    // Finds a free name when two packages share a second, for instance on a retry:
    // "20300102030405", then "20300102030405_2", then "_3".
    for (int n = 2; fs::exists(folder, ec); ++n)
        folder = root / (std::string(stamp) + "_" + std::to_string(n));
    fs::create_directories(folder, ec);
    std::vector<std::string> kept;
    for (const std::string &file : files) {
        const fs::path copy = folder / sendName(file);
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
        // If the copy fails, also because the folder could not be created, the mail program gets
        // the original path instead.
        kept.push_back(ec ? file : copy.string());
    }
    // Runs after the copies are made; the folder just filled is the newest, so older ones go
    // first.
    PruneMailPackages(root.string(), kKeptMailPackages);
    return kept;
}

// Starts xdg-email with the subject, the body, one --attach pair per file and the recipients as
// trailing arguments. Status 0 says only that the helper succeeded, not that the user sent the
// mail.
bool Sender::sendByMailClient(const std::string &body)
{
    if (!env_.Spawn)
        return false;
    std::vector<std::string> argv = {"xdg-email", "--utf8", "--subject", subject_, "--body", body};
    for (const std::string &file : keptForMailProgram(files_)) {
        argv.push_back("--attach");
        argv.push_back(file);
    }
    for (const std::string &address : SplitAddresses(o_.EmailAddresses))
        argv.push_back(address);
    const int status = env_.Spawn(argv);
    if (status != 0)
        warn(3, "Mail client",
             "Cannot send the message through the mail client (xdg-email status " + std::to_string(status) +
                 ").");
    return status == 0;
}

bool Sender::sendByMailTo(const std::string &body)
{
    if (!env_.Spawn)
        return false;
    // A link cannot carry the package, so the report text is added to the body.
    const std::string link = MailToLink(o_.EmailAddresses, subject_, body + "\r\n\r\n\r\n" + env_.ReportText);
    const int status = env_.Spawn({"xdg-open", link});
    if (status != 0)
        warn(4, "Mail link", "Cannot open the mail link (xdg-open status " + std::to_string(status) + ").");
    return status == 0;
}

// Opens and closes the dialog around each attempt, so it is gone while the retry handler decides.
// The location is split again each time, which discards the overrides of the previous round.
bool Sender::sendWeb()
{
    if (!action(6))
        return false;
    bool ok = false;
    do {
        openProgress();
        TWebLocation location;
        if (!SplitWebLocation(o_.WebLocation, location)) {
            warn(6, "HTTP", "The web location \"" + o_.WebLocation + "\" is not usable.");
            ok = false;
        } else {
            // Port, user and password from the options win over those in the location. A port
            // outside 1 to 65535 is ignored, and a port still 0 later becomes the protocol's
            // default.
            if (o_.WebPort > 0 && o_.WebPort <= 65535)
                location.Port = static_cast<std::uint16_t>(o_.WebPort);
            if (!o_.WebUser.empty())
                location.User = o_.WebUser;
            if (!o_.WebPassword.empty())
                location.Password = o_.WebPassword;
            switch (o_.WebSendMode) {
            case 1:
            case 2:
            case 3:
                ok = upload(o_.WebSendMode, location);
                break;
            case 4:
            case 5:
            case 6:
                ok = sendByWebTracker(o_.WebSendMode, location);
                break;
            default:
                ok = false;
            }
        }
        closeProgress();
    } while (!ok && retry(7));
    action(7);
    return ok;
}

// Sends the package by FTP (mode 3) or as an HTTP or HTTPS form. Both uploaders take paths without
// separate names, so the files are linked under their send names first.
bool Sender::upload(int mode, const TWebLocation &location)
{
    TWebFields fields;
    if (env_.Events.WebFields)
        env_.Events.WebFields(fields);
    const std::vector<std::string> files = underSendNames(files_);
    std::uint64_t total = 0;
    // Holds total by reference, so it is usable only while this call runs. Phase 0 stores the size
    // that later phases divide by: 512 of 2048 bytes gives 25. A total of 0 shows 100 and avoids a
    // division by zero.
    const auto report = [&](int phase, std::uint64_t done, std::uint64_t all) {
        if (phase == 0) {
            total = all;
            progress(0);
            status(text(114));
        } else if (phase == 1) {
            status(text(115));
        } else {
            status(text(116));
            progress(total ? static_cast<int>(std::lround(double(done) / double(total) * 100.0)) : 100);
        }
    };
    std::string error;
    int code;
    // Mode 1 becomes HTTPS too when the location itself has an HTTPS scheme.
    const bool https = mode == 2 || IsHttpsScheme(location.Scheme);
    const char *name = mode == 3 ? "FTP" : https ? "HTTPS" : "HTTP";
    if (mode == 3) {
        TFTPUpload ftp;
        ftp.Host = location.Host;
        ftp.Port = location.Port ? location.Port : 21;
        ftp.User = location.User.empty() ? "anonymous" : location.User;
        ftp.Password = location.Password;
        // The bare root is passed as an empty folder.
        ftp.Folder = location.Path == "/" ? "" : location.Path;
        ftp.Files = files;
        ftp.Passive = env_.FtpPassive;
        ftp.Progress = report;
        code = UploadByFTP(ftp, error);
    } else {
        THTTPUpload http;
        http.Host = location.Host;
        http.UseHTTPS = https;
        http.Port = location.Port ? location.Port : (https ? 443 : 80);
        http.Path = location.Path;
        http.User = location.User;
        http.Password = location.Password;
        if (!o_.ProxyLocation.empty()) {
            http.ProxyHost = o_.ProxyLocation;
            http.ProxyPort = o_.ProxyPort;
            http.ProxyUser = o_.ProxyUser;
            http.ProxyPassword = o_.ProxyPassword;
        }
        http.RelaxCertificateChecks = env_.RelaxCertificateChecks;
        http.Fields = fields;
        http.Files = files;
        http.Progress = report;
        code = UploadByHTTP(http, error);
    }
    if (code == 0)
        return true;
    std::string message = std::string(name) + " error code: " + std::to_string(code);
    // Code -1 is reported as a missing library; for other codes the uploader's own text is added
    // when it gave one.
    if (code == -1)
        message += " - Cannot find the \"libcurl.so.4\" library.";
    else if (!error.empty())
        message += " (" + error + ")";
    warn(mode == 3 ? 8 : https ? 7 : 6, name, message);
    return false;
}

// Turns the connection's virtual ShowStatus into a call of a function object, so the progress
// logic can stay a lambda beside the local state it changes.
class TrackerConnection : public THTTPConnectionBase {
public:
    TrackerConnection(std::string_view location, std::string_view proxy, std::function<void(int, int)> show)
        : THTTPConnectionBase(location, proxy), show_(std::move(show))
    {
    }
    void ShowStatus(int phase, int percent) override { show_(phase, percent); }

private:
    std::function<void(int, int)> show_;
};

// Fills a tracker report, sends it and turns the answer into a result: 0 and 1 are success, higher
// values become a warning with a matching text. Exceptions from the send end here as a warning and
// false, so the retry loop in sendWeb still gets its turn.
bool Sender::sendByWebTracker(int mode, const TWebLocation &location)
{
    TTrackerReport report;
    report.Project = o_.TrackerProject;
    report.Category = o_.TrackerCategory;
    report.AssignTo = o_.TrackerAssignTo;
    report.Version = env_.ProgramVersion;
    report.ExceptionMessage = env_.ExceptionMessage;
    report.ExceptionClass = env_.ExceptionClass;
    report.Description = env_.ReportText;
    // A report has room for one attachment, and the file list never holds more than the zip.
    report.Attachment = files_.empty() ? std::string() : underSendNames({files_.front()}).front();
    if (env_.Events.WebFields)
        env_.Events.WebFields(report.Fields);
    report.Fields.emplace_back("FogBugzTrialID", o_.TrackerTrialId);
    report.Fields.emplace_back("EL_OSType", "Linux");
    report.Fields.emplace_back("EL_OSBuild", "");
    report.Fields.emplace_back("EL_ReproduceText", env_.ReproduceText);

    // Kept across callbacks because the early phases add to it. Phase 0 gives 5, and phases 1 to
    // 5, reported once each, bring it to 30. Phase 6 maps its percentage onto 35 to 100, so 40
    // gives 61, and later phases show 100.
    int bar = 0;
    TrackerConnection connection(o_.WebLocation, o_.ProxyLocation, [&](int phase, int value) {
        static const int kText[] = {114, 115, 113, 118, 119, 120, 116, 117, 121, 122};
        // The table has ten entries, so other phases must not reach it.
        if (phase < 0 || phase > 9)
            return;
        status(text(kText[phase]));
        if (phase == 0)
            bar = 5;
        else if (phase <= 5)
            bar += 5;
        else if (phase == 6)
            bar = static_cast<int>(std::lround(value / 100.0 * 65 + 35));
        else
            bar = 100;
        progress(bar);
    });
    connection.Port = location.Port ? location.Port : DefaultWebPort(location);
    connection.User = !location.User.empty() ? location.User : o_.TrackerUser;
    connection.Password = !location.Password.empty() ? location.Password : o_.TrackerPassword;
    connection.RelaxCertificateChecks = env_.RelaxCertificateChecks;
    if (!connection.Valid()) {
        warn(9, "Tracker", "The tracker location \"" + o_.WebLocation + "\" is not usable.");
        return false;
    }
    std::uint8_t answer = 2;
    try {
        const TTrackerKind kind = mode == 4   ? TTrackerKind::Bugzilla
                                  : mode == 5 ? TTrackerKind::FogBugz
                                              : TTrackerKind::Mantis;
        answer = SendWebTrackerReport(kind, connection, report);
    } catch (const std::exception &e) {
        warn(9, "Tracker", std::string("Error Message: \"") + e.what() + "\"");
        return false;
    }
    // Shown only while the dialog is open; otherwise shown_ stays false and Run may show its
    // general result box.
    if (answer == 1 && env_.Progress && env_.Progress->IsOpen() && env_.MessageBox) {
        env_.MessageBox(text(146), text(0), false);
        shown_ = true;
    }
    if (answer <= 1)
        return true;
    static const std::pair<int, int> kAnswerText[] = {{2, 147}, {3, 148}, {4, 150},
                                                      {5, 149}, {6, 151}, {7, 152}};
    // Fallback for an answer that is not in the table.
    int message = 147;
    for (const auto &[a, t] : kAnswerText)
        if (a == answer)
            message = t;
    const THTTPResponse &response = connection.Response();
    warn(9, "Tracker",
         "Error Code: " + std::to_string(response.StatusCode) + "\r\nError Message: \"" +
             (response.ErrorText.empty() ? response.StatusText : response.ErrorText) + "\"\r\n\r\n" +
             text(message));
    return false;
}

} // namespace

// Collects the report's own files, those named in the options and those added by the handler, then
// packs them. When nothing is left, no zip is written and the list stays empty.
void MakeReportZip(TSendEnvironment &env, bool forEmail, std::vector<std::string> &files)
{
    (void)forEmail;
    const TCrashOptionsRecord &o = *env.Options;
    files = ReportAttachments(env.Files, o.SendOptions, env.KeepScreenshot, exists(env.Files.LastHtmlPage));
    std::vector<std::string> attached;
    SplitText(o.AttachedFiles, ";,", attached, true, false);
    files.insert(files.end(), attached.begin(), attached.end());
    if (env.Events.AttachedFiles)
        env.Events.AttachedFiles(files);
    // Comes after the handler so that the names it adds are checked as well.
    std::erase_if(files, [](const std::string &name) { return !exists(name); });
    if (files.empty())
        return;
    {
        TZipWriter zip(env.Files.Zip, o.ZipPassword);
        for (const std::string &file : files)
            if (!zip.AddFile(file, baseName(file)) && env.Warnings)
                env.Warnings->Warn(2, "Zip", 0,
                                   "Cannot add \"" + baseName(file) + "\" to the report package.", false);
    }
    files = {env.Files.Zip};
}

std::string MailToLink(const std::string &addresses, const std::string &subject, const std::string &body)
{
    // Works byte by byte, so a space becomes %20, a line break %0D%0A and a two-byte UTF-8
    // character two escapes. The cast to unsigned char keeps isalnum defined for bytes above 127.
    const auto encode = [](const std::string &text) {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-') {
                out += static_cast<char>(c);
            } else {
                // Room for the percent sign, two hex digits and the terminating zero.
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", c);
                out += buffer;
            }
        }
        return out;
    };
    std::string to;
    for (const std::string &a : SplitAddresses(addresses))
        to += (to.empty() ? "" : ",") + a;
    return "mailto:" + to + "?Subject=" + encode(subject) + "&Body=" + encode(body);
}

void PruneKeptPackages(const std::string &folder, std::size_t keep)
{
    std::vector<std::pair<fs::file_time_type, fs::path>> kept;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Other files in the folder are neither counted nor deleted; the extension matches in
        // either case, the prefix only as written.
        if (name.starts_with("BugReport") && UpperCase(name).ends_with(".ZIP") && entry.is_regular_file(ec))
            kept.emplace_back(entry.last_write_time(ec), entry.path());
    }
    if (kept.size() <= keep)
        return;
    std::sort(kept.begin(), kept.end());
    // Sorted oldest first, so with 12 packages and keep 10 the indexes 0 and 1 go. Adding keep on
    // the left avoids an unsigned subtraction that could wrap.
    for (std::size_t i = 0; i + keep < kept.size(); ++i)
        fs::remove(kept[i].second, ec);
}

std::string MailPackageFolder(const std::string &logFileName)
{
    // Only the last extension is dropped: "app.log" gives "app_mail" in the same folder.
    return fs::path(logFileName).replace_extension().string() + "_mail";
}

// Goes by each folder's modification time: first removes what is too old, then the oldest of the
// rest beyond keep. Plain files are left alone, and a missing folder gives an empty loop.
void PruneMailPackages(const std::string &folder, std::size_t keep, std::chrono::seconds maxAge)
{
    std::vector<std::pair<fs::file_time_type, fs::path>> kept;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_directory(ec))
            continue;
        const auto time = entry.last_write_time(ec);
        if (maxAge.count() > 0 && now - time > maxAge)
            fs::remove_all(entry.path(), ec);
        else
            kept.emplace_back(time, entry.path());
    }
    std::sort(kept.begin(), kept.end());
    for (std::size_t i = 0; i + keep < kept.size(); ++i)
        fs::remove_all(kept[i].second, ec);
}

// Looks the program up in PATH, waits for it to end and returns its exit code. A program that
// cannot be started or is ended by a signal gives -1. The first element of argv must be the
// program.
int SpawnAndWait(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    // The pointers refer to the strings in argv, which outlive the call; the cast only satisfies
    // the C signature.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal handler can interrupt the wait while the child is still running, so it is resumed.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TSendResult SendReport(TSendEnvironment &env)
{
    return Sender(env).Run();
}

} // namespace crashtrap
