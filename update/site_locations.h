#pragma once

// The site locations that the update description's [set] section supplies, for the menus and
// dialogs: the web site, the web radio page, the data search page, the "||"-separated list of
// data-package locations (Source), the question page and the page for submitting a station.
// Empty until an update description supplied them. Main thread only.

#include <string>

namespace ferlio {

struct TSiteLocations {
    std::string Website;
    std::string WebFM;
    std::string SearchData;
    std::string Source;
    std::string Question;
    std::string SubmitRadio;
};

TSiteLocations &SiteLocations();

// Takes each value of update that is not empty (after trimming); the others stay as they were.
void ApplySiteLocations(const TSiteLocations &update);

} // namespace ferlio
