#pragma once

// Proxy preferences of the two player engines (RealPlayer and Windows Media kinds), kept in the
// per-user settings store under the key paths those players used, and the desktop's proxy for the
// downloaders. Readers leave outputs empty (or at their defaults) on any failure; writers stop at
// the first value that cannot be written. Any thread may call.

#include <string>

namespace ferlio {

// Key paths in the settings store.
extern const char *const kRealPreferencesKey;       // one value per preference
extern const char *const kRealPlayerPreferencesKey; // GetHTTPProxyFromBrowser
extern const char *const kWmpProxyKeys[3];          // HTTP, MMS, RTSP

struct TRealProxySettings {
    std::string HTTPProxyHost, HTTPProxyPort, HTTPProxySupport, HTTPProxyAutoConfig, UseSystemProxySettings;
    std::string PNAProxyHost, PNAProxyPort, PNAProxySupport;
    std::string RTSPPNMProxyAutoConfig, RTSPProxyHost, RTSPProxyPort, RTSPProxySupport;
    std::string GetHTTPProxyFromBrowser;
};

struct TWmpProxy {
    int ProxyStyle = 0; // 2 custom proxy, 0 none
    std::string ProxyName;
    int ProxyPort = 0;
};

struct TWmpProxySettings {
    TWmpProxy HTTP, MMS, RTSP;
};

// From the environment's http_proxy (or HTTP_PROXY): host and port ("8080" when it names none);
// both stay unchanged when no proxy is set.
void GetIEProxy(std::string &host, std::string &port);

TRealProxySettings ReadRealProxySettings();
bool WriteRealProxySettings(const TRealProxySettings &settings);
TWmpProxySettings ReadWmpProxySettings();
bool WriteWmpProxySettings(const TWmpProxySettings &settings);

// 1 with the host and port of the first enabled proxy (HTTP, RTSP, PNA); else 0 with the first
// non-empty host of RTSP, PNA, HTTP.
int GetRealProxy(std::string &host, std::string &port);
// 1 with the first of HTTP, MMS, RTSP whose style is 2; else 0 with the first non-empty name of
// MMS, RTSP, HTTP.
int GetWmpProxy(std::string &host, std::string &port);
// "host:port", or "" when the host is empty.
std::string GetRealProxyStr();
std::string GetWmpProxyStr();

bool SetRealProxy(const std::string &host, const std::string &port);
// The port text as a number, 80 when it is not one.
bool SetWmpProxy(const std::string &host, const std::string &portText);
bool SetPlayersProxyEnabled(bool on);

// "4" for up to 9, "2" from 30 on, else "3".
std::string CountToLevel(int n);

} // namespace ferlio
