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
    : reportId_(jobId), appPath_(AppPath()), dataPath_(GetDataPath()), cachePath_(GetCachePath()),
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
    if (JobId == TThreadsManager::kDownloadPackageJob) {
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
        updateResource("res", kResourcesJob);
        break;
    case kSoundsJob:
        updateResource("sound", kSoundsJob);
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
        status_ = downloader_.DownLoadText(url, text);
        if (status_ != 1 || text.find("[bin]") == std::string::npos)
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
    rec_ = {};
    status_ = 0;
    for (const std::uint8_t id : {kChannelDataJob, kProgramFilesJob, kResourcesJob, kSoundsJob}) {
        if (JobId == id || (JobId == kFullCheckJob && (id == kChannelDataJob || id == kProgramFilesJob))) {
            reportId_ = id;
            report();
        }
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

bool TUpdateThread::wantPackage(const std::string &section, const std::string &key)
{
    const std::string url = description_->ReadString(section, "Url");
    rec_.Mode = 0;
    rec_.Ver = description_->ReadString(section, "Ver");
    rec_.Url = url.empty() ? url : absoluteUrl(url);
    if (url.empty())
        return false;
    // Versions compare as text, byte by byte, as the servers write them. Never down: a forced
    // update may install the same version again, never an older one (a replayed old site).
    const std::string installed = installedVersion(key);
    if (installed < rec_.Ver || (Force && installed == rec_.Ver))
        return true;
    if (rec_.Ver < installed)
        WriteLog("The update site offers " + key + " " + rec_.Ver + ", older than the installed " +
                     installed + "; it is not installed",
                 Force);
    return false;
}

std::uint8_t TUpdateThread::fetchPackage(const std::string &section, const std::string &zipFile)
{
    const TPackageFacts facts = ReadPackageFacts(*description_, section);
    if (signed_ && !facts.signedFacts()) {
        WriteLog("The description gives no SHA-256 and size of " + rec_.Url + "; the package is refused",
                 true);
        return 0;
    }
    if (facts.size > kPackageBytes) {
        WriteLog("The package " + rec_.Url + " is larger than " + std::to_string(kPackageBytes) + " bytes",
                 true);
        return 0;
    }
    // A package at hand is taken only when it is the one the description names.
    if (signed_ ? PackageMismatch(zipFile, facts).empty()
                : !facts.md5.empty() && FileMD5(zipFile) == facts.md5)
        return 2;
    downloader_.SetSizeLimit(facts.size >= 0 ? facts.size : kPackageBytes);
    const std::uint8_t result = downloader_.DownLoad2(rec_.Url, zipFile, false);
    if (result == 0)
        return 0;
    // A broken or tampered download must never be unpacked, least of all a program package.
    if (!signed_ && facts.md5.empty()) {
        WriteLog("No MD5 is given for " + rec_.Url + "; the package is taken unchecked", true);
        return result;
    }
    const std::string why = PackageMismatch(zipFile, facts);
    if (!why.empty()) {
        WriteLog("The package " + rec_.Url + " is refused: " + why + "; it is deleted", true);
        std::error_code error;
        std::filesystem::remove(zipFile, error);
        return 0;
    }
    return result;
}

void TUpdateThread::installPackage(const std::string &zipFile, const std::string &key, TPackageKind kind)
{
    if (UnZipFile(zipFile, appPath_, kind, language_, {{userIniFile_, key, rec_.Ver}}))
        return;
    // A package that cannot be installed is not kept to be tried again as one at hand.
    status_ = 0;
    std::error_code error;
    std::filesystem::remove(zipFile, error);
}

void TUpdateThread::updateData()
{
    reportId_ = kChannelDataJob;
    status_ = 2;
    const std::string key = "data_" + language_;
    {
        std::lock_guard lock(packageMutex());
        if (wantPackage("Data", key)) {
            const std::string zipFile = appPath_ + "temp/" + key + ".zip";
            status_ = fetchPackage("Data", zipFile);
            if (status_ != 0)
                installPackage(zipFile, key, TPackageKind::ChannelData);
        }
    }
    report();
}

void TUpdateThread::updatePrograms()
{
    reportId_ = kProgramFilesJob;
    const std::uint8_t dll = updateProgram("dll");
    const std::uint8_t bin = updateProgram("bin");
    // A new program must not be handed over without the libraries it was built with.
    status_ = dll == 0 ? 0 : bin;
    report();
}

std::uint8_t TUpdateThread::updateProgram(const std::string &name)
{
    std::lock_guard lock(packageMutex());
    if (!wantPackage(name, name))
        return 2;
    const std::string binFolder = appPath_ + "temp/bin/";
    // Unpacked before and waiting for the upgrade: nothing to do until the upgrade records it.
    if (platform::IniFile(binFolder + kUpgradeVersionsFile).readString("Update", name) == rec_.Ver &&
        isFile(binFolder + name + ".txt") && !Force)
        return 2;
    const std::string zipFile = appPath_ + "temp/" + name + ".zip";
    if (fetchPackage(name, zipFile) == 0)
        return 0;
    std::vector<std::string> names;
    if (!UnZipFileToDir(zipFile, binFolder, names,
                        name == "bin" ? TPackageKind::Program : TPackageKind::ProgramFiles)) {
        std::error_code error;
        std::filesystem::remove(zipFile, error);
        return 0;
    }
    if (name == "bin" && !programStampAgrees(binFolder + "Ferlio")) {
        std::error_code error;
        std::filesystem::remove(zipFile, error);
        return 0;
    }
    std::string list;
    for (const std::string &entry : names)
        list += entry + "\r\n";
    // The version is recorded by the installation mode once the files are in place, so that an
    // upgrade declined or cut short is fetched again.
    platform::IniFile versions(binFolder + kUpgradeVersionsFile);
    if (!platform::writeFileAtomically(binFolder + name + ".txt", list) ||
        !versions.writeString("Update", name, rec_.Ver) ||
        (name == "bin" && !versions.writeBool("Site", "Signed", signed_)))
        return 0;
    return 1;
}

bool TUpdateThread::programStampAgrees(const std::string &program) const
{
    const std::string expected = description_->ReadString("bin", "ProgramVersion");
    const std::string stamped = platform::readVersionStamp(program).value_or("");
    if (!signed_ && expected.empty())
        return true;
    if (!stamped.empty() && stamped == expected)
        return true;
    WriteLog("The program of " + rec_.Url + " is refused: its version stamp is \"" + stamped +
                 "\", the description names \"" + expected + "\"",
             true);
    std::error_code error;
    std::filesystem::remove(program, error);
    return false;
}

void TUpdateThread::updateResource(const std::string &name, std::uint8_t reportId)
{
    status_ = 0;
    {
        std::lock_guard lock(packageMutex());
        if (!wantPackage(name, name))
            return;
        const std::string zipFile = appPath_ + "temp/" + name + ".zip";
        status_ = fetchPackage(name, zipFile);
        if (status_ != 0)
            installPackage(zipFile, name, name == "res" ? TPackageKind::Skins : TPackageKind::Sounds);
    }
    reportId_ = reportId;
    report();
}

void TUpdateThread::updateBulletin()
{
    try {
        reportId_ = 7;
        const std::string url = description_->ReadString("Info", "Url");
        const std::string version = description_->ReadString("Info", "Ver");
        if (url.empty())
            return;
        if (!version.empty() &&
            CompareVersionStr(GetFileVersionStr(platform::executablePath()), version) >= 0)
            return;
        rec_.Mode = description_->ReadInteger("Info", "Mode", 1);
        rec_.Ver = description_->ReadString("Info", "Size");
        rec_.Url = absoluteUrl(url) + (machineId_.empty() ? "" : "?s=" + machineId_);
        status_ = 1;
        report();
    } catch (...) {
        logCurrentException();
    }
}

void TUpdateThread::updateInfoBar()
{
    try {
        rec_.Mode = description_->ReadInteger("ad", "count", 0);
        if (rec_.Mode <= 0)
            return;
        std::string items;
        for (const int i : description_->NumberedKeys("ad", rec_.Mode)) {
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
        rec_.Url = items;
        reportId_ = 9;
        status_ = 1;
        report();
    } catch (...) {
        logCurrentException();
    }
}

void TUpdateThread::updateManualPackage()
{
    reportId_ = TThreadsManager::kDownloadPackageJob;
    rec_ = {};
    // The user always waits for this one, so it reports whatever happens.
    try {
        std::lock_guard lock(packageMutex());
        const std::string &source = PackageLocation;
        std::string package = source;
        if (isFile(source)) {
            status_ = 1;
        } else {
            package = appPath_ + "temp/" + StrMD5(source) + ".zip";
            downloader_.SetSizeLimit(kPackageBytes);
            status_ = source.empty() ? 0 : downloader_.DownLoad2(source, package, false);
        }
        if (status_ != 0) {
            status_ = 0;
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
                else if (MoveTreeAllOrNothing(folder, dataPath_, appPath_ + "temp/data.backup"))
                    status_ = 1;
            }
        }
    } catch (...) {
        logCurrentException();
        status_ = 0;
    }
    report();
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
    case TThreadsManager::kDownloadPackageJob:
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
