#pragma once

// Asks the server what an http or https location is before it is shown as a web page: a media
// Content-Type (audio/*, video/*, application/ogg, mpegurl and the like) or a radio server's answer
// means a stream for the media engine. Only the headers are read. Blocks for at most a few seconds
// while the windows stay responsive. Main thread or any other; cancel, from any thread, ends the
// question at once with nothing asked.

#include <atomic>
#include <string>

namespace ferlio {

struct MediaProbe {
    bool asked = false; // an http or https location whose server answered
    bool media = false;
    std::string contentType; // lower-case, without parameters; "icy" for a radio server without one
};

MediaProbe ProbeMediaLocation(const std::string &url, const std::atomic<bool> &cancel);

} // namespace ferlio
