#pragma once

// Runs a blocking call so that the windows stay responsive: on the GUI thread the work runs on a
// worker thread while a nested event loop processes events until it ends; on any other thread it
// simply runs. Events handled meanwhile may call in again (as with any nested loop). The work must
// not throw.

#include <functional>

namespace ferlio {

void RunResponsively(const std::function<void()> &work);

} // namespace ferlio
