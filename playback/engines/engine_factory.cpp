#include "playback/engines/engine_factory.h"

#include "playback/engines/flv_player.h"
#include "playback/engines/r_player.h"
#include "playback/engines/web_player.h"
#include "playback/engines/wm_player.h"

namespace ferlio {

EngineKind EngineKindOf(char code)
{
    switch (code) {
    case '1':
        return EngineKind::Real;
    case '3':
        return EngineKind::FlashVideo;
    case '4':
    case '5':
    case '6':
        return EngineKind::WebPage;
    default:
        return EngineKind::WindowsMedia;
    }
}

std::unique_ptr<TPlayer> MakeEngine(EngineKind kind, QWidget *hostPanel)
{
    switch (kind) {
    case EngineKind::Real:
        return std::make_unique<TRPlayer>(hostPanel);
    case EngineKind::FlashVideo:
        return std::make_unique<TFlvPlayer>(hostPanel);
    case EngineKind::WebPage:
        return std::make_unique<TWebPlayer>(hostPanel);
    case EngineKind::WindowsMedia:
        break;
    }
    return std::make_unique<TWMPlayer>(hostPanel);
}

} // namespace ferlio
