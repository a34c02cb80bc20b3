#pragma once

// The player objects that a page may embed, made for the browser's OBJECT elements: a
// Windows-Media-like control for the Windows Media Player class ids, a RealPlayer-like control for
// the RealPlayer class id. Class ids are compared in lower case without their first six characters
// ("clsid:"). Each object is hidden, plays sound only, and takes its location from the element:
// the Windows Media object from PARAM URL, FileName or src, else the data attribute (autoStart from
// PARAM autoStart, default on); the RealPlayer object from PARAM SRC (it waits for DoPlay unless
// PARAM AUTOSTART is true).

#include "platform/browser/browser_control.h"

namespace platform {

enum class PlayerObjectKind { None, WindowsMedia, RealPlayer };

PlayerObjectKind playerObjectKind(const std::string &classId);

// The factory to give BrowserControl::setObjectFactory.
ObjectFactory mediaPlayerObjectFactory();

} // namespace platform
