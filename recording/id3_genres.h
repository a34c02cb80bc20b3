#pragma once

// The 126 genres of ID3v1 tags, numbers 0 ("Blues") to 125 ("Dance Hall").

#include <string>
#include <string_view>
#include <vector>

namespace ferlio {

constexpr int kID3GenreCount = 126;
// 255 is stored for "no genre".
constexpr int kID3NoGenre = 255;

// The name of a genre number, empty outside 0..125.
std::string ID3GenreName(int number);
// The number of a genre name, ignoring letter case; kID3NoGenre for an empty or unlisted name.
int ID3GenreNumber(std::string_view name);
// An empty first line, then the 126 names in number order.
void GetID3GenreList(std::vector<std::string> &list);

} // namespace ferlio
