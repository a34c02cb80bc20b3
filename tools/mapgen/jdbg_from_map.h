// The compact binary form ("JDBG" version 1) of a map file's tables, as TCTBinDebugScanner reads it:
// the map's segments become units, its publics symbols, its line numbers and source names the lists of
// the same name, so that both readers name every address alike. Where code lies in no segment, a unit
// entry without a name marks the gap. Line rows that repeat the line before them inside one unit are
// left out: they name nothing new.
#pragma once

#include "crashreport/debuginfo/map_scanner.h"

#include <string>

namespace mapgen {

std::string JdbgFromMap(const crashtrap::TCTMapScanner &map);

} // namespace mapgen
