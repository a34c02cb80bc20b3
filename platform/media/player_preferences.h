#pragma once

// The players' stored preferences (buffer time and HTTP proxy, written by the options dialog into
// the per-user settings store under the key paths those players used) as mpv options. A media
// session reads them again before each location it opens, so a change is used by the next stream.
// Any thread.
//
// The buffer time becomes the time mpv buffers before it starts (cache-pause-initial with
// cache-pause-wait); a proxy in use becomes http-proxy; otherwise http-proxy is empty and the
// desktop's http_proxy, if any, applies.

#include "platform/media/mpv_core.h"

namespace platform {

enum class PlayerPreferences { WindowsMedia, Real };

MpvOptions preferenceOptions(PlayerPreferences kind);

} // namespace platform
