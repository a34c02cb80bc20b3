#pragma once

// Hands a location to the desktop (xdg-open) to be opened by the user's browser, mail program or
// file manager. Only http, https, ftp and mailto locations (without parameters) and existing local
// files or folders (absolute paths) are handed over; any other text is refused with a log line,
// because locations come from downloaded and imported data. Texts that servers send (site
// locations, info-bar entries, channel pages) go through OpenWebLocation, which takes http and
// https alone. The wait cursor shows while the hand-over runs. Main thread.

#include <functional>
#include <string>

namespace ferlio {

// True when the location was handed to the desktop.
bool OpenURL(const std::string &location);

// An http or https location only.
bool OpenWebLocation(const std::string &location);

// Whether OpenURL would hand the location over.
bool IsOpenableLocation(const std::string &location);

// Tests replace the desktop hand-over; an empty function restores xdg-open.
void SetUrlOpenerForTesting(std::function<bool(const std::string &)> opener);

} // namespace ferlio
