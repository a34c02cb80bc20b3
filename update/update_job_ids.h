#pragma once

// What crosses the thread between the update jobs and the main window: the ids of the jobs that
// the threads manager starts, the ids their reports come under and the status of a report. A job
// with id N reports its steps under report id N where the step has the same meaning.

#include "foundation/threads_manager.h"

#include <cstdint>

namespace ferlio {

enum UpdateJobId : std::uint8_t {
    kFullCheckJob = 1,
    kChannelDataJob = 2,
    kProgramFilesJob = 4,
    kResourcesJob = 5,
    kSoundsJob = 6,
    kBulletinJob = 9,
    kPackageJob = TThreadsManager::kDownloadPackageJob,
};

enum UpdateReportId : std::uint8_t {
    kChannelDataReport = kChannelDataJob,
    kProgramFilesReport = kProgramFilesJob,
    kResourcesReport = kResourcesJob,
    kSoundsReport = kSoundsJob,
    // The bulletin to show: Mode, Url and its size in Ver.
    kBulletinReport = 7,
    // The info-bar list: the items in Url, their count in Mode.
    kInfoBarReport = kBulletinJob,
    kPackageReport = kPackageJob,
};

// The status of a report, as the job's callback carries it in its byte. The bulletin and the info
// bar report Installed when they have something to show.
enum class PackageResult : std::uint8_t { Failed = 0, Installed = 1, Current = 2 };

} // namespace ferlio
