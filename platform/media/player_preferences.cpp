#include "platform/media/player_preferences.h"

#include "platform/settings/settings_store.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

// The key paths of foundation/proxy_settings and the options dialog.
const char *const kWmpPreferences = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char *const kWmpHttpProxy = "Software\\Microsoft\\MediaPlayer\\Preferences\\ProxySettings\\HTTP";
const char *const kRealPreferences = "Software\\RealNetworks\\RealMediaSDK\\6.0\\Preferences";
constexpr int kMpvDefaultWaitSeconds = 1;

bool isDecimal(const std::string &text)
{
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

void addBuffer(MpvOptions &options, int seconds)
{
    options.emplace_back("cache-pause-initial", seconds > 0 ? "yes" : "no");
    options.emplace_back("cache-pause-wait", std::to_string(seconds > 0 ? seconds : kMpvDefaultWaitSeconds));
}

std::string proxyUrl(const std::string &host, const std::string &port)
{
    if (host.empty())
        return {};
    return "http://" + host + (port.empty() ? std::string() : ":" + port) + "/";
}

} // namespace

MpvOptions preferenceOptions(PlayerPreferences kind)
{
    SettingsStore store;
    MpvOptions options;
    if (kind == PlayerPreferences::WindowsMedia) {
        bool custom = store.readInteger(kWmpPreferences, "UseDefaultBufferTime", 1) == 0;
        addBuffer(options, custom ? store.readInteger(kWmpPreferences, "CustomBufferTime", 0) / 1000 : 0);
        bool use = store.readInteger(kWmpHttpProxy, "ProxyStyle", 0) == 2;
        std::string host = store.readString(kWmpHttpProxy, "ProxyName", "");
        std::string port = std::to_string(store.readInteger(kWmpHttpProxy, "ProxyPort", 80));
        options.emplace_back("http-proxy", use ? proxyUrl(host, port) : "");
    } else {
        std::string seconds = store.readString(kRealPreferences, "BufferedPlayTime", "");
        addBuffer(options, isDecimal(seconds) ? std::stoi(seconds) : 0);
        bool use = store.readString(kRealPreferences, "HTTPProxySupport", "0") == "1";
        std::string host = store.readString(kRealPreferences, "HTTPProxyHost", "");
        std::string port = store.readString(kRealPreferences, "HTTPProxyPort", "");
        options.emplace_back("http-proxy", use ? proxyUrl(host, port) : "");
    }
    return options;
}

} // namespace platform
