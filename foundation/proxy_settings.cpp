/*
 * Reads and writes the proxy values of two player engines in the settings store, and takes the
 * desktop's proxy from the environment. Tables tie stored names to struct members, so the
 * whole-struct readers and writers use the same names and order. GetRealProxy and GetWmpProxy
 * reduce such a struct to one host and port, and the Str functions join those into text. The Set
 * functions write to the store directly, without reading first. Switching a proxy off changes only
 * flags or styles, so stored hosts and ports remain for switching it on again.
 */
#include "foundation/proxy_settings.h"

#include "foundation/shared_routines.h"
#include "platform/settings/settings_store.h"

#include <cstdlib>

namespace ferlio {

const char *const kRealPreferencesKey = "Software\\RealNetworks\\RealMediaSDK\\6.0\\Preferences";
const char *const kRealPlayerPreferencesKey = "SOFTWARE\\RealNetworks\\RealPlayer\\6.0\\Preferences";
const char *const kWmpProxyKeys[3] = {
    "Software\\Microsoft\\MediaPlayer\\Preferences\\ProxySettings\\HTTP",
    "Software\\Microsoft\\MediaPlayer\\Preferences\\ProxySettings\\MMS",
    "Software\\Microsoft\\MediaPlayer\\Preferences\\ProxySettings\\RTSP",
};

namespace {

// Pairs a stored value's name with the member that holds it, so reading and writing can loop over
// one table.
struct RealField {
    const char *name;
    std::string TRealProxySettings::*member;
};

// A preference added to this table is both read and written. GetHTTPProxyFromBrowser is handled
// apart because it lies under the other key.
const RealField realFields[] = {
    {"HTTPProxyHost", &TRealProxySettings::HTTPProxyHost},
    {"HTTPProxyPort", &TRealProxySettings::HTTPProxyPort},
    {"HTTPProxySupport", &TRealProxySettings::HTTPProxySupport},
    {"HTTPProxyAutoConfig", &TRealProxySettings::HTTPProxyAutoConfig},
    {"UseSystemProxySettings", &TRealProxySettings::UseSystemProxySettings},
    {"PNAProxyHost", &TRealProxySettings::PNAProxyHost},
    {"PNAProxyPort", &TRealProxySettings::PNAProxyPort},
    {"PNAProxySupport", &TRealProxySettings::PNAProxySupport},
    {"RTSPPNMProxyAutoConfig", &TRealProxySettings::RTSPPNMProxyAutoConfig},
    {"RTSPProxyHost", &TRealProxySettings::RTSPProxyHost},
    {"RTSPProxyPort", &TRealProxySettings::RTSPProxyPort},
    {"RTSPProxySupport", &TRealProxySettings::RTSPProxySupport},
};

// Entry i belongs to entry i of kWmpProxyKeys; reordering one without the other would store a
// protocol's values under the wrong key.
TWmpProxy TWmpProxySettings::*const wmpMembers[3] = {&TWmpProxySettings::HTTP, &TWmpProxySettings::MMS,
                                                     &TWmpProxySettings::RTSP};

// "cache" and "8080" give "cache:8080"; an empty port still leaves the colon, "cache:".
std::string joinHostPort(const std::string &host, const std::string &port)
{
    return host.empty() ? std::string() : host + ":" + port;
}

// names must hold three entries. Nothing is rolled back on failure: if the second write fails, the
// first value stays changed.
bool writeFlags(platform::SettingsStore &store, const char *const names[3], const std::string &value)
{
    for (int i = 0; i < 3; ++i)
        if (!store.writeString(kRealPreferencesKey, names[i], value))
            return false;
    return true;
}

bool writeWmpStyles(platform::SettingsStore &store, int style)
{
    for (const char *key : kWmpProxyKeys)
        if (!store.writeInteger(key, "ProxyStyle", style))
            return false;
    return true;
}

const char *const supportFlags[3] = {"HTTPProxySupport", "PNAProxySupport", "RTSPProxySupport"};

} // namespace

void GetIEProxy(std::string &host, std::string &port)
{
    // The lower-case variable wins, and one that is set but empty counts as not set.
    const char *value = std::getenv("http_proxy");
    if (!value || !*value)
        value = std::getenv("HTTP_PROXY");
    if (!value || !*value)
        return;
    std::string proxy = value;
    size_t scheme = proxy.find("://");
    if (scheme != std::string::npos)
        proxy.erase(0, scheme + 3);
    // The search runs from the end, so an '@' inside the user part is removed together with it.
    size_t at = proxy.rfind('@');
    if (at != std::string::npos)
        proxy.erase(0, at + 1);
    proxy = proxy.substr(0, proxy.find('/'));
    if (proxy.empty())
        return;
    SplitHostPort(proxy, host, port);
}

TRealProxySettings ReadRealProxySettings()
{
    platform::SettingsStore store;
    TRealProxySettings settings;
    for (const auto &field : realFields)
        settings.*field.member = store.readString(kRealPreferencesKey, field.name, "");
    settings.GetHTTPProxyFromBrowser =
        store.readString(kRealPlayerPreferencesKey, "GetHTTPProxyFromBrowser", "");
    return settings;
}

// Fields are written in table order, so a false result can leave the store with some new and some
// old values.
bool WriteRealProxySettings(const TRealProxySettings &settings)
{
    platform::SettingsStore store;
    for (const auto &field : realFields)
        if (!store.writeString(kRealPreferencesKey, field.name, settings.*field.member))
            return false;
    return store.writeString(kRealPlayerPreferencesKey, "GetHTTPProxyFromBrowser",
                             settings.GetHTTPProxyFromBrowser);
}

TWmpProxySettings ReadWmpProxySettings()
{
    platform::SettingsStore store;
    TWmpProxySettings settings;
    for (int i = 0; i < 3; ++i) {
        // A reference into settings, so the three reads below fill the result in place.
        TWmpProxy &proxy = settings.*wmpMembers[i];
        proxy.ProxyStyle = store.readInteger(kWmpProxyKeys[i], "ProxyStyle", 0);
        proxy.ProxyName = store.readString(kWmpProxyKeys[i], "ProxyName", "");
        proxy.ProxyPort = store.readInteger(kWmpProxyKeys[i], "ProxyPort", 0);
    }
    return settings;
}

bool WriteWmpProxySettings(const TWmpProxySettings &settings)
{
    platform::SettingsStore store;
    for (int i = 0; i < 3; ++i) {
        const TWmpProxy &proxy = settings.*wmpMembers[i];
        if (!store.writeInteger(kWmpProxyKeys[i], "ProxyStyle", proxy.ProxyStyle) ||
            !store.writeString(kWmpProxyKeys[i], "ProxyName", proxy.ProxyName) ||
            !store.writeInteger(kWmpProxyKeys[i], "ProxyPort", proxy.ProxyPort))
            return false;
    }
    return true;
}

int GetRealProxy(std::string &host, std::string &port)
{
    TRealProxySettings s = ReadRealProxySettings();
    // The flags are texts, and only exactly "1" counts as enabled. An enabled proxy ends the
    // search even with an empty host, so 1 can come with an empty host.
    if (s.HTTPProxySupport == "1") {
        host = s.HTTPProxyHost, port = s.HTTPProxyPort;
        return 1;
    }
    if (s.RTSPProxySupport == "1") {
        host = s.RTSPProxyHost, port = s.RTSPProxyPort;
        return 1;
    }
    if (s.PNAProxySupport == "1") {
        host = s.PNAProxyHost, port = s.PNAProxyPort;
        return 1;
    }
    // With nothing enabled, a stored host is still reported, RTSP first here. If all three hosts
    // are empty, host and port keep the caller's values.
    if (!s.RTSPProxyHost.empty())
        host = s.RTSPProxyHost, port = s.RTSPProxyPort;
    else if (!s.PNAProxyHost.empty())
        host = s.PNAProxyHost, port = s.PNAProxyPort;
    else if (!s.HTTPProxyHost.empty())
        host = s.HTTPProxyHost, port = s.HTTPProxyPort;
    return 0;
}

int GetWmpProxy(std::string &host, std::string &port)
{
    TWmpProxySettings s = ReadWmpProxySettings();
    for (const TWmpProxy *p : {&s.HTTP, &s.MMS, &s.RTSP}) {
        // The style alone decides in this pass, so the name may be empty. The port becomes text,
        // and an unset one reads "0".
        if (p->ProxyStyle == 2) {
            host = p->ProxyName, port = std::to_string(p->ProxyPort);
            return 1;
        }
    }
    for (const TWmpProxy *p : {&s.MMS, &s.RTSP, &s.HTTP}) {
        if (!p->ProxyName.empty()) {
            host = p->ProxyName, port = std::to_string(p->ProxyPort);
            break;
        }
    }
    return 0;
}

std::string GetRealProxyStr()
{
    std::string host, port;
    // The result is ignored, so the text also names a proxy that is stored but switched off.
    GetRealProxy(host, port);
    return joinHostPort(host, port);
}

std::string GetWmpProxyStr()
{
    std::string host, port;
    GetWmpProxy(host, port);
    return joinHostPort(host, port);
}

// With a host, all three protocols get the same host and port, and their support flags are raised
// only after those writes succeed. An empty host just lowers the flags.
bool SetRealProxy(const std::string &host, const std::string &port)
{
    platform::SettingsStore store;
    const char *const autoFlags[3] = {"HTTPProxyAutoConfig", "RTSPPNMProxyAutoConfig",
                                      "UseSystemProxySettings"};
    if (!host.empty()) {
        for (const char *prefix : {"HTTP", "PNA", "RTSP"}) {
            // The prefix completes the stored name: "PNA" gives "PNAProxyHost" and "PNAProxyPort".
            if (!store.writeString(kRealPreferencesKey, std::string(prefix) + "ProxyHost", host) ||
                !store.writeString(kRealPreferencesKey, std::string(prefix) + "ProxyPort", port))
                return false;
        }
        if (!writeFlags(store, supportFlags, "1"))
            return false;
    } else if (!writeFlags(store, supportFlags, "0")) {
        return false;
    }
    // Reached in both cases, so automatic configuration, system settings and the browser's proxy
    // are turned off even when the proxy itself is being cleared.
    return writeFlags(store, autoFlags, "0") &&
           store.writeString(kRealPlayerPreferencesKey, "GetHTTPProxyFromBrowser", "0");
}

bool SetWmpProxy(const std::string &host, const std::string &portText)
{
    platform::SettingsStore store;
    // Only the styles change here; the port text is not looked at.
    if (host.empty())
        return writeWmpStyles(store, 0);
    char *end = nullptr;
    long port = std::strtol(portText.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "80a" leaves end on the 'a' and gives
    // 80, as does "70000" by its range. Empty text needs its own test because end then already
    // points at the terminating zero. "0" is accepted as it is.
    if (portText.empty() || *end != '\0' || port < 0 || port > 65535)
        port = 80;
    for (const char *key : kWmpProxyKeys) {
        if (!store.writeInteger(key, "ProxyStyle", 2) || !store.writeString(key, "ProxyName", host) ||
            !store.writeInteger(key, "ProxyPort", static_cast<int>(port)))
            return false;
    }
    return true;
}

// The flags are written first, and if that fails the styles are not touched. The hosts are not
// checked, so switching on with none stored enables an empty proxy.
bool SetPlayersProxyEnabled(bool on)
{
    platform::SettingsStore store;
    return writeFlags(store, supportFlags, on ? "1" : "0") && writeWmpStyles(store, on ? 2 : 0);
}

// The result falls as the count rises: 9 gives "4", 10 and 29 give "3", 30 gives "2". Zero and
// negative counts also give "4".
std::string CountToLevel(int n)
{
    if (n <= 9)
        return "4";
    if (n >= 30)
        return "2";
    return "3";
}

} // namespace ferlio
