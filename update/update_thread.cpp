#include "update/update_thread.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "foundation/machine_id.h"
#include "foundation/shared_routines.h"
#include "foundation/threads_manager.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"
#include "platform/system/version_stamp.h"
#include "platform/text/ascii_text.h"
#include "update/install_journal.h"
#include "update/package_facts.h"
#include "update/shipped_groups.h"
#include "update/site_locations.h"
#include "update/tree_install.h"
#include "update/unzip_package.h"
#include "update/update_description.h"
#include "update/update_md5.h"
#include "update/update_servers.h"
#include "update/update_signature.h"

#include <QCoreApplication>

#include <cmath>
#include <filesystem>
#include <mutex>

namespace ferlio {
namespace {

constexpr const char *kJobContext = "TDownDataThread.Execute";

// Bounds of what a server may send; a longer answer is cut off and the step fails.
constexpr std::int64_t kDescriptionBytes = 1 << 20;
constexpr std::int64_t kSignatureBytes = 4096;
constexpr std::int64_t kPackageBytes = std::int64_t {512} << 20;
constexpr std::int64_t kPictureBytes = 4 << 20;

// Package steps (download, check, unpack, version) of jobs running at once take turns: they share
// the package files, the unpacked files and User.ini.
std::mutex &packageMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Call inside a catch block.
void logCurrentException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        LogException(kJobContext, e);
    } catch (...) {
        LogException(kJobContext, "Exception", "unknown exception");
    }
}

bool isFile(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

TUpdateThread::TUpdateThread(std::uint8_t jobId)
    : appPath_(AppPath()), dataPath_(GetDataPath()), cachePath_(GetCachePath()),
      userIniFile_(GetUserIniFile()), iniFile_(GetIniFile()), language_(CurLanguage()),
      machineId_(GetMachineId())
{
    JobId = jobId;
}

TUpdateThread::~TUpdateThread() = default;

void TUpdateThread::Stop()
{
    downloader_.Stop();
    TJobThread::Stop();
}

void TUpdateThread::Execute()
{
    try {
        runJob();
    } catch (...) {
        logCurrentException();
    }
}

void TUpdateThread::runJob()
{
    if (JobId == kPackageJob) {
        updateManualPackage();
        return;
    }
    if (!IsUpdateJobId(JobId) || !fetchDescription())
        return;
    switch (JobId) {
    case kFullCheckJob:
        updateData();
        updatePrograms();
        updateBulletin();
        updateInfoBar();
        break;
    case kChannelDataJob:
        updateData();
        break;
    case kProgramFilesJob:
        updatePrograms();
        break;
    case kResourcesJob:
        updateResource("res", kResourcesReport);
        break;
    case kSoundsJob:
        updateResource("sound", kSoundsReport);
        break;
    case kBulletinJob:
        updateBulletin();
        updateInfoBar();
        break;
    }
}

bool TUpdateThread::fetchDescription()
{
    const std::string key = UpdatePublicKey();
    signed_ = !key.empty();
    bool refused = false;
    for (const std::string &base : UpdateServerBases()) {
        if (base.empty())
            continue;
        server_ = base + language_ + "/";
        const std::string url = platform::lowerAscii(server_.substr(0, 6)) == "ftp://"
                                    ? server_ + "index.htm"
                                    : server_ + "?s=" + machineId_;
        std::string text;
        downloader_.SetSizeLimit(kDescriptionBytes);
        if (downloader_.DownLoadText(url, text) != 1 || text.find("[bin]") == std::string::npos)
            continue;
        std::string why;
        if (!descriptionTrusted(text, key, why)) {
            WriteLog("The update description of " + server_ + " is refused: " + why, true);
            refused = true;
            continue;
        }
        if (!signed_)
            WriteLog("The update description of " + server_ +
                         " is not signed: this build takes unsigned updates (FERLIO_UPDATE_UNSIGNED), so "
                         "nothing proves where its packages come from",
                     true);
        description_ = std::make_unique<TUpdateDescription>(text);
        applySiteLocations();
        return true;
    }
    if (refused)
        reportRefusal();
    else
        WriteLog("No update server answered with an update description");
    return false;
}

bool TUpdateThread::descriptionTrusted(const std::string &text, const std::string &key, std::string &why)
{
    if (key.empty()) {
        why = "this build has no update key";
        return UnsignedUpdatesAllowed();
    }
    std::string signature;
    downloader_.SetSizeLimit(kSignatureBytes);
    if (downloader_.DownLoadText(server_ + "index.htm.sig", signature) != 1) {
        why = "it has no signature (index.htm.sig)";
        return false;
    }
    return VerifyUpdateSignature(text, signature, key, why);
}

void TUpdateThread::reportRefusal()
{
    // The package steps the job would have run end as failed; a bulletin check stays silent.
    for (const UpdateReportId id :
         {kChannelDataReport, kProgramFilesReport, kResourcesReport, kSoundsReport}) {
        if (JobId == id ||
            (JobId == kFullCheckJob && (id == kChannelDataReport || id == kProgramFilesReport)))
            report(id, {}, PackageResult::Failed);
    }
}

void TUpdateThread::applySiteLocations() const
{
    const auto value = [this](const char *key) { return description_->ReadString("set", key); };
    const TSiteLocations locations {value("Website"), value("WebFM"),    value("SearchData"),
                                    value("Source"),  value("Question"), value("SubmitRadio")};
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [locations] { ApplySiteLocations(locations); }, Qt::QueuedConnection);
}

std::string TUpdateThread::absoluteUrl(const std::string &url) const
{
    return url.find("://") == std::string::npos ? server_ + url : url;
}

std::string TUpdateThread::installedVersion(const std::string &key) const
{
    // The shipped defaults name what the installation came with: a floor below which nothing goes.
    return std::max(platform::IniFile(userIniFile_).readString("Update", key),
                    platform::IniFile(iniFile_).readString("Update", key));
}

TUpdateThread::PackageOffer TUpdateThread::wantPackage(const std::string &section,
                                                       const std::string &key) const
{
    PackageOffer package {section, key, appPath_ + "temp/" + key + ".zip"};
    const std::string url = description_->ReadString(section, "Url");
    package.rec.Ver = description_->ReadString(section, "Ver");
    package.rec.Url = url.empty() ? url : absoluteUrl(url);
    if (url.empty())
        return package;
    // Versions compare as text, byte by byte, as the servers write them. Never down: a forced
    // update may install the same version again, never an older one (a replayed old site).
    const std::string &offered = package.rec.Ver;
    const std::string installed = installedVersion(key);
    package.wanted = installed < offered || (Force && installed == offered);
    if (offered < installed)
        WriteLog("The update site offers " + key + " " + offered + ", older than the installed " + installed +
                     "; it is not installed",
                 Force);
    return package;
}

PackageResult TUpdateThread::fetchPackage(const PackageOffer &package)
{
    const std::string &url = package.rec.Url;
    const std::string &zipFile = package.zipFile;
    const TPackageFacts facts = ReadPackageFacts(*description_, package.section);
    if (signed_ && !facts.signedFacts()) {
        WriteLog("The description gives no SHA-256 and size of " + url + "; the package is refused", true);
        return PackageResult::Failed;
    }
    if (facts.size > kPackageBytes) {
        WriteLog("The package " + url + " is larger than " + std::to_string(kPackageBytes) + " bytes", true);
        return PackageResult::Failed;
    }
    // A package at hand is taken only when it is the one the description names.
    if (signed_ ? PackageMismatch(zipFile, facts).empty()
                : !facts.md5.empty() && FileMD5(zipFile) == facts.md5)
        return PackageResult::Current;
    downloader_.SetSizeLimit(facts.size >= 0 ? facts.size : kPackageBytes);
    // The downloader's results are the same three.
    const auto result = static_cast<PackageResult>(downloader_.DownLoad2(url, zipFile, false));
    if (result == PackageResult::Failed)
        return result;
    // A broken or tampered download must never be unpacked, least of all a program package.
    if (!signed_ && facts.md5.empty()) {
        WriteLog("No MD5 is given for " + url + "; the package is taken unchecked", true);
        return result;
    }
    const std::string why = PackageMismatch(zipFile, facts);
    if (!why.empty()) {
        WriteLog("The package " + url + " is refused: " + why + "; it is deleted", true);
        std::error_code error;
        std::filesystem::remove(zipFile, error);
        return PackageResult::Failed;
    }
    return result;
}

bool TUpdateThread::installPackage(const PackageOffer &package, TPackageKind kind)
{
    if (UnZipFile(package.zipFile, appPath_, kind, language_, {{userIniFile_, package.key, package.rec.Ver}}))
        return true;
    // A package that cannot be installed is not kept to be tried again as one at hand.
    std::error_code error;
    std::filesystem::remove(package.zipFile, error);
    return false;
}

PackageResult TUpdateThread::fetchAndInstall(const PackageOffer &package, TPackageKind kind)
{
    const PackageResult fetched = fetchPackage(package);
    if (fetched == PackageResult::Failed || !installPackage(package, kind))
        return PackageResult::Failed;
    return fetched;
}

void TUpdateThread::updateData()
{
    PackageOffer data;
    PackageResult result = PackageResult::Current;
    {
        std::lock_guard lock(packageMutex());
        data = wantPackage("Data", "data_" + language_);
        if (data.wanted)
            result = fetchAndInstall(data, TPackageKind::ChannelData);
    }
    report(kChannelDataReport, data.rec, result);
}

void TUpdateThread::updatePrograms()
{
    // Each package takes its own turn at the package steps.
    const auto update = [this](const char *name) {
        std::lock_guard lock(packageMutex());
        const PackageOffer program = wantPackage(name, name);
        return std::make_pair(program.rec, updateProgram(program));
    };
    const PackageResult dll = update("dll").second;
    const auto [rec, bin] = update("bin");
    // A new program must not be handed over without the libraries it was built with.
    report(kProgramFilesReport, rec, dll == PackageResult::Failed ? PackageResult::Failed : bin);
}

PackageResult TUpdateThread::updateProgram(const PackageOffer &program)
{
    if (!program.wanted)
        return PackageResult::Current;
    const std::string &name = program.key;
    const std::string binFolder = appPath_ + "temp/bin/";
    // Unpacked before and waiting for the upgrade: nothing to do until the upgrade records it.
    if (platform::IniFile(binFolder + kUpgradeVersionsFile).readString("Update", name) == program.rec.Ver &&
        isFile(binFolder + name + ".txt") && !Force)
        return PackageResult::Current;
    if (fetchPackage(program) == PackageResult::Failed)
        return PackageResult::Failed;
    std::vector<std::string> names;
    if (!UnZipFileToDir(program.zipFile, binFolder, names,
                        name == "bin" ? TPackageKind::Program : TPackageKind::ProgramFiles)) {
        std::error_code error;
        std::filesystem::remove(program.zipFile, error);
        return PackageResult::Failed;
    }
    if (name == "bin" && !programStampAgrees(binFolder + "Ferlio", program.rec.Url)) {
        std::error_code error;
        std::filesystem::remove(program.zipFile, error);
        return PackageResult::Failed;
    }
    std::string list;
    for (const std::string &entry : names)
        list += entry + "\r\n";
    // The version is recorded by the installation mode once the files are in place, so that an
    // upgrade declined or cut short is fetched again.
    platform::IniFile versions(binFolder + kUpgradeVersionsFile);
    if (!platform::writeFileAtomically(binFolder + name + ".txt", list) ||
        !versions.writeString("Update", name, program.rec.Ver) ||
        (name == "bin" && !versions.writeBool("Site", "Signed", signed_)))
        return PackageResult::Failed;
    return PackageResult::Installed;
}

bool TUpdateThread::programStampAgrees(const std::string &program, const std::string &url) const
{
    const std::string expected = description_->ReadString("bin", "ProgramVersion");
    const std::string stamped = platform::readVersionStamp(program).value_or("");
    if (!signed_ && expected.empty())
        return true;
    if (!stamped.empty() && stamped == expected)
        return true;
    WriteLog("The program of " + url + " is refused: its version stamp is \"" + stamped +
                 "\", the description names \"" + expected + "\"",
             true);
    std::error_code error;
    std::filesystem::remove(program, error);
    return false;
}

void TUpdateThread::updateResource(const std::string &name, UpdateReportId reportId)
{
    PackageOffer resource;
    PackageResult result = PackageResult::Failed;
    {
        std::lock_guard lock(packageMutex());
        resource = wantPackage(name, name);
        if (!resource.wanted)
            return;
        result = fetchAndInstall(resource, name == "res" ? TPackageKind::Skins : TPackageKind::Sounds);
    }
    report(reportId, resource.rec, result);
}

void TUpdateThread::updateBulletin()
{
    try {
        const std::string url = description_->ReadString("Info", "Url");
        const std::string version = description_->ReadString("Info", "Ver");
        if (url.empty())
            return;
        if (!version.empty() &&
            CompareVersionStr(GetFileVersionStr(platform::executablePath()), version) >= 0)
            return;
        TUpdateFileRec bulletin;
        bulletin.Mode = description_->ReadInteger("Info", "Mode", 1);
        bulletin.Ver = description_->ReadString("Info", "Size");
        bulletin.Url = absoluteUrl(url) + (machineId_.empty() ? "" : "?s=" + machineId_);
        report(kBulletinReport, bulletin, PackageResult::Installed);
    } catch (...) {
        logCurrentException();
    }
}

void TUpdateThread::updateInfoBar()
{
    try {
        TUpdateFileRec infoBar;
        infoBar.Mode = description_->ReadInteger("ad", "count", 0);
        if (infoBar.Mode <= 0)
            return;
        std::string items;
        for (const int i : description_->NumberedKeys("ad", infoBar.Mode)) {
            std::string text = description_->ReadString("ad", std::to_string(i));
            if (text.empty())
                continue;
            if (text.find('|') == std::string::npos) {
                items += "U" + text + "\t";
                continue;
            }
            std::string location, when;
            SplitFirst(text, "|", location);
            SplitFirst(text, "|", when);
            const std::string cacheFile = cachePath_ + std::to_string(i);
            const DateTime time = StrToDateTimeDefEx(when, 0);
            if (time > 0 && std::fabs(time - GetFileDateTime(cacheFile)) > 1.0 / 1440) {
                downloader_.SetSizeLimit(kPictureBytes);
                if (downloader_.DownLoadM(absoluteUrl(location), cacheFile, false) == 0)
                    continue;
                SetFileAllTimes(cacheFile, time);
            }
            items += "F" + text + "\t";
        }
        infoBar.Url = items;
        report(kInfoBarReport, infoBar, PackageResult::Installed);
    } catch (...) {
        logCurrentException();
    }
}

void TUpdateThread::updateManualPackage()
{
    // The user always waits for this one, so it reports whatever happens.
    PackageResult result = PackageResult::Failed;
    try {
        std::lock_guard lock(packageMutex());
        const std::string &source = PackageLocation;
        std::string package = source;
        bool fetched = isFile(source);
        if (!fetched && !source.empty()) {
            package = appPath_ + "temp/" + StrMD5(source) + ".zip";
            downloader_.SetSizeLimit(kPackageBytes);
            fetched = downloader_.DownLoad2(source, package, false) != 0;
        }
        const std::string backup = appPath_ + "temp/data.backup";
        // The stage of an install the next start must still finish or undo is left as it is.
        if (fetched && !InstallPending(backup)) {
            const std::string folder = appPath_ + "temp/data";
            DeleteFolder(folder);
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            if (std::filesystem::is_directory(folder, error) && UnZipFile(package, folder)) {
                std::string why;
                if (!isFile(folder + "/treesys.dat"))
                    WriteLog("The data package " + source + " holds no treesys.dat; nothing installed", true);
                else if (!MeetUserGroups(folder + "/", dataPath_, why))
                    WriteLog("The data package " + source + " is not installed: " + why, true);
                else if (MoveTreeAllOrNothing(folder, dataPath_, backup))
                    result = PackageResult::Installed;
            }
        }
    } catch (...) {
        logCurrentException();
        result = PackageResult::Failed;
    }
    report(kPackageReport, {}, result);
}

bool IsUpdateJobId(std::uint8_t jobId)
{
    switch (jobId) {
    case kFullCheckJob:
    case kChannelDataJob:
    case kProgramFilesJob:
    case kResourcesJob:
    case kSoundsJob:
    case kBulletinJob:
    case kPackageJob:
        return true;
    default:
        return false;
    }
}

void InstallUpdateJobFactory(TThreadsManager &manager)
{
    manager.SetJobFactory([](std::uint8_t jobId) -> std::unique_ptr<TJobThread> {
        if (!IsUpdateJobId(jobId))
            return nullptr;
        return std::make_unique<TUpdateThread>(jobId);
    });
}

} // namespace ferlio
