#pragma once

// Playlist files that mpv does not read itself: ASX, WAX and WVX (XML with <entry><ref href>) and
// RAM (one location per line). Pure text functions; any thread.

#include <string>
#include <vector>

namespace platform {

// True when the location names such a playlist by its extension (query and letter case ignored).
bool isExpandablePlaylist(const std::string &location);

// The locations listed in the playlist text, in order. A relative location is resolved against
// the playlist's own location. Empty when the text lists none.
std::vector<std::string> expandPlaylist(const std::string &text, const std::string &playlistLocation);

} // namespace platform
