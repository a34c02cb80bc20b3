#pragma once

// The ids of the update jobs that the threads manager starts; the manual package job is
// TThreadsManager::kDownloadPackageJob. The job with id N reports its steps with report id N where
// the step has the same meaning.

#include <cstdint>

namespace ferlio {

enum UpdateJobId : std::uint8_t {
    kFullCheckJob = 1,
    kChannelDataJob = 2,
    kProgramFilesJob = 4,
    kResourcesJob = 5,
    kSoundsJob = 6,
    kBulletinJob = 9,
};

} // namespace ferlio
