/*
 * Keeps one process-wide set of locations and overwrites a field only with a value that still has
 * text after trimming, so a partial update leaves the earlier values standing.
 */
#include "update/site_locations.h"

#include <QString>

namespace ferlio {
namespace {

void take(std::string &global, const std::string &value)
{
    // A value of " a " is stored as "a"; one made of blanks only counts as absent.
    const std::string trimmed = QString::fromStdString(value).trimmed().toStdString();
    if (!trimmed.empty())
        global = trimmed;
}

} // namespace

TSiteLocations &SiteLocations()
{
    static TSiteLocations locations;
    return locations;
}

void ApplySiteLocations(const TSiteLocations &update)
{
    TSiteLocations &locations = SiteLocations();
    take(locations.Website, update.Website);
    take(locations.WebFM, update.WebFM);
    take(locations.SearchData, update.SearchData);
    take(locations.Source, update.Source);
    take(locations.Question, update.Question);
    take(locations.SubmitRadio, update.SubmitRadio);
}

} // namespace ferlio
