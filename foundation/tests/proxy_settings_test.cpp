#include "foundation/proxy_settings.h"
#include "platform/settings/settings_store.h"
#include "tests/support/scoped_env.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ferlio::testing::ScopedEnv;
using namespace ferlio;

class ProxySettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScopedEnv config {"XDG_CONFIG_HOME", dir.path().toStdString()};
};

TEST_F(ProxySettingsTest, WmpProxyPortFallsBackTo80)
{
    ASSERT_TRUE(SetWmpProxy("proxy.lan", "abc"));
    TWmpProxySettings s = ReadWmpProxySettings();
    for (const TWmpProxy *p : {&s.HTTP, &s.MMS, &s.RTSP}) {
        EXPECT_EQ(p->ProxyStyle, 2);
        EXPECT_EQ(p->ProxyName, "proxy.lan");
        EXPECT_EQ(p->ProxyPort, 80);
    }
    EXPECT_EQ(GetWmpProxyStr(), "proxy.lan:80");
    ASSERT_TRUE(SetWmpProxy("", "3128"));
    s = ReadWmpProxySettings();
    EXPECT_EQ(s.MMS.ProxyStyle, 0);
    std::string host, port;
    EXPECT_EQ(GetWmpProxy(host, port), 0);
    EXPECT_EQ(host, "proxy.lan") << "the first non-empty name still comes back";
}

TEST_F(ProxySettingsTest, WmpProxyPriority)
{
    TWmpProxySettings s;
    s.HTTP = {0, "http-host", 1};
    s.MMS = {0, "", 2};
    s.RTSP = {2, "rtsp-host", 3};
    ASSERT_TRUE(WriteWmpProxySettings(s));
    std::string host, port;
    EXPECT_EQ(GetWmpProxy(host, port), 1);
    EXPECT_EQ(host + ":" + port, "rtsp-host:3");
    s.RTSP.ProxyStyle = 0;
    ASSERT_TRUE(WriteWmpProxySettings(s));
    host.clear();
    EXPECT_EQ(GetWmpProxy(host, port), 0);
    EXPECT_EQ(host + ":" + port, "rtsp-host:3") << "MMS is empty, so RTSP is next";
}

TEST_F(ProxySettingsTest, RealProxyPriority)
{
    struct Case {
        const char *http, *rtsp, *pna; // support flags
        int result;
        const char *expected;
    } cases[] = {
        {"1", "1", "1", 1, "h:1"},
        {"0", "1", "1", 1, "r:2"},
        {"0", "0", "1", 1, "p:3"},
        {"0", "0", "0", 0, "r:2"},
    };
    for (const auto &c : cases) {
        TRealProxySettings s;
        s.HTTPProxyHost = "h", s.HTTPProxyPort = "1", s.HTTPProxySupport = c.http;
        s.RTSPProxyHost = "r", s.RTSPProxyPort = "2", s.RTSPProxySupport = c.rtsp;
        s.PNAProxyHost = "p", s.PNAProxyPort = "3", s.PNAProxySupport = c.pna;
        ASSERT_TRUE(WriteRealProxySettings(s));
        std::string host, port;
        EXPECT_EQ(GetRealProxy(host, port), c.result);
        EXPECT_EQ(host + ":" + port, c.expected);
    }
    TRealProxySettings empty;
    ASSERT_TRUE(WriteRealProxySettings(empty));
    EXPECT_EQ(GetRealProxyStr(), "");
}

TEST_F(ProxySettingsTest, SetRealProxyAndTheEnabledSwitch)
{
    ASSERT_TRUE(SetRealProxy("cache", "8000"));
    TRealProxySettings s = ReadRealProxySettings();
    EXPECT_EQ(s.HTTPProxyHost + s.PNAProxyHost + s.RTSPProxyHost, "cachecachecache");
    EXPECT_EQ(s.HTTPProxySupport + s.PNAProxySupport + s.RTSPProxySupport, "111");
    EXPECT_EQ(s.HTTPProxyAutoConfig + s.RTSPPNMProxyAutoConfig + s.UseSystemProxySettings +
                  s.GetHTTPProxyFromBrowser,
              "0000");
    EXPECT_EQ(GetRealProxyStr(), "cache:8000");
    ASSERT_TRUE(SetRealProxy("", ""));
    s = ReadRealProxySettings();
    EXPECT_EQ(s.HTTPProxySupport + s.PNAProxySupport + s.RTSPProxySupport, "000");
    EXPECT_EQ(s.HTTPProxyHost, "cache") << "hosts stay, only the flags change";

    ASSERT_TRUE(SetWmpProxy("w", "1"));
    ASSERT_TRUE(SetPlayersProxyEnabled(false));
    EXPECT_EQ(ReadWmpProxySettings().HTTP.ProxyStyle, 0);
    EXPECT_EQ(ReadRealProxySettings().HTTPProxySupport, "0");
    ASSERT_TRUE(SetPlayersProxyEnabled(true));
    EXPECT_EQ(ReadWmpProxySettings().RTSP.ProxyStyle, 2);
    EXPECT_EQ(ReadRealProxySettings().PNAProxySupport, "1");
}

TEST_F(ProxySettingsTest, DesktopProxyFromTheEnvironment)
{
    struct Case {
        const char *value; // nullptr: unset
        const char *host, *port;
    } cases[] = {
        {nullptr, "keep", "keep"},
        {"", "keep", "keep"},
        {"http://proxy.lan:3128/", "proxy.lan", "3128"},
        {"proxy.lan", "proxy.lan", "8080"},
        {"http://user:secret@cache:81", "cache", "81"},
    };
    for (const auto &c : cases) {
        ScopedEnv lower("http_proxy", c.value);
        ScopedEnv upper("HTTP_PROXY", nullptr);
        std::string host = "keep", port = "keep";
        GetIEProxy(host, port);
        EXPECT_EQ(host, c.host) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(port, c.port);
    }
}

TEST(ProxyLevels, CountToLevel)
{
    EXPECT_EQ(CountToLevel(0), "4");
    EXPECT_EQ(CountToLevel(9), "4");
    EXPECT_EQ(CountToLevel(10), "3");
    EXPECT_EQ(CountToLevel(29), "3");
    EXPECT_EQ(CountToLevel(30), "2");
}

} // namespace
