#pragma once

// The one rule from a stored location and its engine code to what plays it, for the video window,
// the channel tester and the editor's check alike, so that a channel is graded the way it plays:
// a "->" splits off the web page that plays the stream; the automatic code '0' is settled by the
// location classifier; a remote location that it does not know is asked about, and plays in the
// media engine when its server names media, else it is shown as a web page. The location's
// no-video tags must be gone already.
//
// Blocks while the classifier downloads a page or the server is asked (the windows stay
// responsive); cancel, from any thread, ends the question at once. Main thread.

#include "playback/engines/engine_factory.h"

#include <atomic>
#include <string>

namespace ferlio {

struct ResolvedLocation {
    EngineKind engine = EngineKind::WindowsMedia;
    // The settled engine code: the web page's template is named after it ('4' to '6').
    char code = '0';
    std::string stream; // what the engine is given
    std::string page;   // the page that plays the stream; empty for the template
};

ResolvedLocation ResolveLocation(const std::string &location, char code, bool isFile,
                                 const std::atomic<bool> &cancel);

} // namespace ferlio
