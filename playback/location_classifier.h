#pragma once

// Chooses the engine for a location whose engine code is '0' (automatic). A location tagged with
// "&cf=" or "?cf=" names a web page whose text holds the real stream location; that page is
// downloaded first (blocking; the windows stay responsive) and the location is replaced by what
// it yields. Free routines without state.

#include <string>

namespace ferlio {

// The engine code: '0' unknown, '1' RealPlayer, '2' Windows Media, '3' Flash. May replace url.
char ClassifyStreamUrl(std::string &url);

// The token of text (delimited by tab, LF, CR, blank or quotes) that holds the first occurrence of
// key; empty when key does not occur or is empty.
std::string ExtractTokenWith(const std::string &text, const std::string &key);

} // namespace ferlio
