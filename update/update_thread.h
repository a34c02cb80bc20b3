#pragma once

// TUpdateThread: the background update job. Made by the threads manager for one job id of
// update_job_ids.h (a full check, channel data, program files, resources, sounds, bulletin and info
// bar, one data package from PackageLocation), it fetches the update description from the first
// update server that answers with one signed by the update key (index.htm.sig beside it), downloads
// what the installation lacks, checks each package's signed size, SHA-256 and MD5, unpacks it by the
// rules of its kind (all or nothing, one step a kill cannot split), records the installed version
// in User.ini [Update] once the package is in place (program packages: once the upgrade is) and
// reports each step (a report id and a PackageResult of update_job_ids.h) through the manager's
// callback, in the main thread. Every download is bounded: the description 1 MiB, a package its
// signed size, a picture 4 MiB.
//
// Files, under the application folder: temp/<key>.zip packages, temp/bin/ (program packages and
// their lists dll.txt and bin.txt), temp/data/ (a manual package checked before it is copied into
// the data folder), temp/cache/<i> (info-bar pictures).
//
// Threads: the body runs on the job's own thread; Stop may come from any thread and makes the
// running download fail, after which the job runs to its end with failed statuses. Package steps
// of jobs running at once take turns, so two jobs never write the same package or files together.
// Failures are reported as PackageResult::Failed with a log line; nothing throws out of the job.

#include "foundation/job_thread.h"
#include "update/download/downloader.h"
#include "update/package_rules.h"
#include "update/update_job_ids.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ferlio {

class TThreadsManager;
class TUpdateDescription;

class TUpdateThread : public TJobThread {
public:
    explicit TUpdateThread(std::uint8_t jobId);
    ~TUpdateThread() override;

    void Stop() override;

protected:
    void Execute() override;

private:
    void runJob();
    bool fetchDescription();
    // Whether the description text may be used: its signature verifies under key, or the build
    // takes unsigned descriptions and has no key. why names the reason when not.
    bool descriptionTrusted(const std::string &text, const std::string &key, std::string &why);
    // Status 0 for the package steps of the job, after every description was refused.
    void reportRefusal();
    void applySiteLocations() const;
    void updateData();
    void updatePrograms();
    // Whether the unpacked program's version stamp is the [bin] ProgramVersion of the description
    // (which a signed description must name); a program that does not agree is deleted.
    bool programStampAgrees(const std::string &program, const std::string &url) const;
    void updateResource(const std::string &name, UpdateReportId reportId);
    void updateBulletin();
    void updateInfoBar();
    void updateManualPackage();

    // One package the description offers, as its steps hand it on.
    struct PackageOffer {
        std::string section; // of the description
        std::string key;     // of User.ini [Update]; also names the package file
        std::string zipFile; // temp/<key>.zip
        TUpdateFileRec rec;  // Ver and Url (made absolute), as the report carries them
        bool wanted = false;
    };

    // Reads Ver and Url of section; wanted when Url is set and the installed version sorts before
    // Ver, or equals it when forced. Never an older version.
    PackageOffer wantPackage(const std::string &section, const std::string &key) const;
    // The package at hand or downloaded to its file and checked against the description's size,
    // SHA-256 and MD5.
    PackageResult fetchPackage(const PackageOffer &package);
    // Unpacks into the application folder by the rules of kind and records the version; false,
    // with the package file deleted, on failure.
    bool installPackage(const PackageOffer &package, TPackageKind kind);
    PackageResult fetchAndInstall(const PackageOffer &package, TPackageKind kind);
    // Unpacks a program package into temp/bin/ for the upgrade. Under the package lock.
    PackageResult updateProgram(const PackageOffer &program);
    std::string absoluteUrl(const std::string &url) const;
    std::string installedVersion(const std::string &key) const;
    void report(UpdateReportId reportId, const TUpdateFileRec &rec, PackageResult result)
    {
        Report(reportId, rec, static_cast<std::uint8_t>(result));
    }

    TDownloader downloader_;
    std::string server_;
    bool signed_ = false; // the description was verified: packages must give SHA-256 and size
    const std::string appPath_;
    const std::string dataPath_;
    const std::string cachePath_;
    const std::string userIniFile_;
    const std::string iniFile_;
    const std::string language_;
    const std::string machineId_;
    std::unique_ptr<TUpdateDescription> description_;
};

// Beside the unpacked program packages in temp/bin/: [Update] dll and bin, the versions the
// installation mode records in User.ini once it has put the files in place, and [Site] Signed, 0
// when the program came from a site without a signature.
inline constexpr const char *kUpgradeVersionsFile = "Update.ini";

// Whether a job id names one of the jobs above.
bool IsUpdateJobId(std::uint8_t jobId);

// Lets the manager make update jobs; ids that name no job start nothing. Main thread.
void InstallUpdateJobFactory(TThreadsManager &manager);

} // namespace ferlio
