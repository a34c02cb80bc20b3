#pragma once

// The engine for a stream-format code: '1' RealPlayer, '3' Flash video, '4' to '6' a web page's
// player, any other code the Windows-Media-like control. Main thread only.

#include "playback/player.h"

#include <memory>

class QWidget;

namespace ferlio {

enum class EngineKind { WindowsMedia, Real, FlashVideo, WebPage };

EngineKind EngineKindOf(char code);

// The engine fills hostPanel, which is its parent.
std::unique_ptr<TPlayer> MakeEngine(EngineKind kind, QWidget *hostPanel);

} // namespace ferlio
