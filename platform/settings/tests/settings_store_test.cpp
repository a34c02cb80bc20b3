#include "platform/fs/files.h"
#include "platform/settings/settings_store.h"
#include "tests/support/scoped_env.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ferlio::testing::ScopedEnv;

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string home = dir.path().toStdString();
    ScopedEnv config {"XDG_CONFIG_HOME", home};
};

TEST_F(SettingsStoreTest, ValuesLiveInAnIniUnderTheConfigFolder)
{
    platform::SettingsStore store;
    EXPECT_EQ(store.path(), home + "/Ferlio/registry.ini");
    EXPECT_FALSE(store.readString("Software\\A", "x").has_value());
    EXPECT_EQ(store.readInteger("Software\\A", "n", 7), 7);
    ASSERT_TRUE(store.writeString("Software\\A", "x", "one"));
    ASSERT_TRUE(store.writeInteger("software\\a", "N", 42));
    EXPECT_EQ(store.readString("SOFTWARE\\A", "X").value(), "one");
    EXPECT_EQ(store.readInteger("Software\\A", "n", 0), 42);
    ASSERT_TRUE(store.deleteValue("Software\\A", "x"));
    EXPECT_FALSE(store.readString("Software\\A", "x").has_value());
    EXPECT_TRUE(store.deleteValue("Software\\A", "never"));
}

TEST_F(SettingsStoreTest, RelativeConfigHomeFallsBackToHome)
{
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
    ScopedEnv homeEnv("HOME", home + "/h");
    EXPECT_EQ(platform::settingsFolder(), home + "/h/.config/Ferlio/");
}

TEST_F(SettingsStoreTest, DamagedStoreIsNeverOverwritten)
{
    platform::SettingsStore store;
    ASSERT_TRUE(store.writeString("K", "a", "1"));
    const std::string binary("\x00\x01\x02[K]\r\na=2", 11);
    ASSERT_TRUE(platform::writeFileAtomically(store.path(), binary));
    EXPECT_EQ(store.readString("K", "a", "def"), "def");
    EXPECT_FALSE(store.writeString("K", "a", "3"));
    EXPECT_EQ(platform::readFile(store.path()).value(), binary);
}

TEST_F(SettingsStoreTest, AutostartEntryComesAndGoes)
{
    EXPECT_FALSE(platform::autostartEnabled("Ferlio"));
    ASSERT_TRUE(platform::setAutostart("Ferlio", "/opt/my apps/Ferlio", true));
    EXPECT_TRUE(platform::autostartEnabled("Ferlio"));
    EXPECT_EQ(platform::readFile(home + "/autostart/Ferlio.desktop").value(),
              "[Desktop Entry]\nType=Application\nName=Ferlio\nExec=\"/opt/my apps/Ferlio\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    ASSERT_TRUE(platform::setAutostart("Ferlio", "", false));
    EXPECT_FALSE(platform::autostartEnabled("Ferlio"));
    EXPECT_TRUE(platform::setAutostart("Ferlio", "", false));
}

} // namespace
