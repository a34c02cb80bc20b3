#pragma once

// Small texts about the system and about time that the report, the dialogs and delivery show. A query
// that fails gives an empty text.

#include <ctime>
#include <string>

namespace crashtrap {

// "yyyy-mm-dd hh:nn:ss"
std::string FormatReportTime(const std::tm &time);

// "Sat, 2 Dec 2026 09:05:07 +0530": English names, the zone as the real hours and minutes.
std::string InternetDate(std::time_t when);

// "1 day, 2 hours, 3 minutes, 4 seconds": units before the first one that is not zero are left out.
std::string FormatDuration(long long seconds);

// The distribution's name (os-release PRETTY_NAME) and the kernel release.
std::string OperatingSystemName();
std::string CurrentUserName();
// The full name of the user's account entry (what stands for the registered owner here).
std::string RegisteredOwner();

} // namespace crashtrap
