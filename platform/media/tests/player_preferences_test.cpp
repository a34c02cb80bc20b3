// The players' stored buffer and proxy preferences reach mpv, and the next stream uses a change.

#include "platform/media/media_session.h"
#include "platform/media/player_preferences.h"
#include "platform/media/wmp_control.h"
#include "platform/settings/settings_store.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"
#include "tests/support/scoped_env.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace platform {
namespace {

using ferlio::test::HttpTestServer;

const char *const kWmp = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char *const kWmpHttp = "Software\\Microsoft\\MediaPlayer\\Preferences\\ProxySettings\\HTTP";
const char *const kReal = "Software\\RealNetworks\\RealMediaSDK\\6.0\\Preferences";

class PlayerPreferencesTest : public ::testing::Test {
protected:
    std::string option(const MpvOptions &options, const std::string &name)
    {
        for (const auto &[key, value] : options)
            if (key == name)
                return value;
        return "<none>";
    }

    QTemporaryDir config;
    ferlio::testing::ScopedEnv configHome {"XDG_CONFIG_HOME", config.path().toStdString()};
    SettingsStore store;
};

TEST_F(PlayerPreferencesTest, StoredValuesBecomeMpvOptions)
{
    MpvOptions none = preferenceOptions(PlayerPreferences::WindowsMedia);
    EXPECT_EQ(option(none, "cache-pause-initial"), "no");
    EXPECT_EQ(option(none, "cache-pause-wait"), "1");
    EXPECT_EQ(option(none, "http-proxy"), "");

    store.writeInteger(kWmp, "CustomBufferTime", 20000);
    store.writeInteger(kWmp, "UseDefaultBufferTime", 0);
    store.writeInteger(kWmpHttp, "ProxyStyle", 2);
    store.writeString(kWmpHttp, "ProxyName", "proxy.lan");
    store.writeInteger(kWmpHttp, "ProxyPort", 3128);
    MpvOptions wmp = preferenceOptions(PlayerPreferences::WindowsMedia);
    EXPECT_EQ(option(wmp, "cache-pause-initial"), "yes");
    EXPECT_EQ(option(wmp, "cache-pause-wait"), "20");
    EXPECT_EQ(option(wmp, "http-proxy"), "http://proxy.lan:3128/");
    store.writeInteger(kWmp, "UseDefaultBufferTime", 1);
    store.writeInteger(kWmpHttp, "ProxyStyle", 1); // the desktop's proxy: mpv reads http_proxy itself
    wmp = preferenceOptions(PlayerPreferences::WindowsMedia);
    EXPECT_EQ(option(wmp, "cache-pause-initial"), "no");
    EXPECT_EQ(option(wmp, "http-proxy"), "");

    store.writeString(kReal, "BufferedPlayTime", "90");
    store.writeString(kReal, "HTTPProxySupport", "1");
    store.writeString(kReal, "HTTPProxyHost", "real.lan");
    store.writeString(kReal, "HTTPProxyPort", "8080");
    MpvOptions real = preferenceOptions(PlayerPreferences::Real);
    EXPECT_EQ(option(real, "cache-pause-wait"), "90");
    EXPECT_EQ(option(real, "http-proxy"), "http://real.lan:8080/");
    store.writeString(kReal, "BufferedPlayTime", "0");
    store.writeString(kReal, "HTTPProxySupport", "0");
    real = preferenceOptions(PlayerPreferences::Real);
    EXPECT_EQ(option(real, "cache-pause-initial"), "no");
    EXPECT_EQ(option(real, "http-proxy"), "");
}

TEST_F(PlayerPreferencesTest, TheNextStreamGoesThroughTheProxyNowStored)
{
    setExtraMediaOptions({{"ao", "null"}, {"ao-null-untimed", "yes"}});
    HttpTestServer server;
    const std::string wav = ferlio::test::makeWav(0.5);
    server.on("http://radio.test:80/proxied.wav", HttpTestServer::file(wav, "audio/wav"));
    server.on("/direct.wav", HttpTestServer::file(wav, "audio/wav"));

    std::unique_ptr<WmpControl> control(WmpControl::create(nullptr));
    ASSERT_TRUE(control);
    store.writeInteger(kWmpHttp, "ProxyStyle", 2);
    store.writeString(kWmpHttp, "ProxyName", "127.0.0.1");
    store.writeInteger(kWmpHttp, "ProxyPort", server.port());
    control->setURL("http://radio.test/proxied.wav");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount("http://radio.test:80/proxied.wav") > 0; }, 20000));

    store.writeInteger(kWmpHttp, "ProxyStyle", 0); // changed while the control lives
    control->setURL(server.url("/direct.wav"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/direct.wav") > 0; }, 20000));
    control.reset();
    setExtraMediaOptions({});
}

} // namespace
} // namespace platform
