#include "platform/browser/player_objects.h"

#include "platform/media/real_control.h"
#include "platform/media/wmp_control.h"
#include "platform/text/ascii_text.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// "true", "1", "-1" and "yes" switch on; "false", "0" and "no" off; anything else keeps the default.
bool flag(const std::string &value, bool fallback)
{
    const std::string text = platform::lowerAscii(value);
    if (text == "true" || text == "1" || text == "-1" || text == "yes")
        return true;
    if (text == "false" || text == "0" || text == "no")
        return false;
    return fallback;
}

std::string firstParam(const ObjectElement &element, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const std::string value = element.param(name);
        if (!value.empty())
            return value;
    }
    return {};
}

} // namespace

PlayerObjectKind playerObjectKind(const std::string &classId)
{
    const std::string id = classId.size() > 6 ? platform::lowerAscii(classId.substr(6)) : std::string();
    if (id == "6bf52a52-394a-11d3-b153-00c04f79faa6" || id == "22d6f312-b0f6-11d0-94ab-0080c74c7e95")
        return PlayerObjectKind::WindowsMedia;
    if (id == "cfcdaa03-8be4-11cf-b84b-0020afbbccfa")
        return PlayerObjectKind::RealPlayer;
    return PlayerObjectKind::None;
}

ObjectFactory mediaPlayerObjectFactory()
{
    return [](const ObjectElement &element, const std::string &pageUrl, QWidget *parent) -> QObject * {
        switch (playerObjectKind(element.classId)) {
        case PlayerObjectKind::WindowsMedia: {
            WmpControl *control = WmpControl::create(parent);
            if (!control)
                return nullptr;
            control->hide();
            control->settings().setAutoStart(flag(element.param("autoStart"), true));
            std::string url = firstParam(element, {"URL", "FileName", "src"});
            if (url.empty())
                url = element.attribute("data");
            if (!url.empty())
                control->setURL(resolveUrl(pageUrl, url));
            return control;
        }
        case PlayerObjectKind::RealPlayer: {
            RealControl *control = RealControl::create(parent);
            if (!control)
                return nullptr;
            control->hide();
            const std::string source = element.param("SRC");
            if (!source.empty())
                control->SetSource(resolveUrl(pageUrl, source));
            control->SetAutoStart(flag(element.param("AUTOSTART"), false));
            if (control->GetAutoStart())
                control->DoPlay();
            return control;
        }
        case PlayerObjectKind::None:
            break;
        }
        return nullptr;
    };
}

} // namespace platform
