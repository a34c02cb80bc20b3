#include "crashreport/capture/exception_info.h"

#include <atomic>

namespace crashtrap {

std::atomic<const TExceptionInfo *> currentExceptionSlot {nullptr};

const TExceptionInfo *CurrentException()
{
    return currentExceptionSlot.load();
}

} // namespace crashtrap
