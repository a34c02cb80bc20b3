/*
 * Checks how the main settings travel between an ini file and a MainSettings value, and how bad or
 * missing texts are handled. The larger tests follow the order of a program run: LoadMainSettings
 * reads the file, ResolveWindowDefaults fills in window places the file did not give, and
 * SaveMainSettings writes the result back through the same IniFile. What was saved is then read
 * through a newly opened IniFile. The remaining tests cover hotkeys, merging of update keys, the
 * first copy of User.ini and the time texts. The key table at the top drives both the defaults
 * test and the round-trip test.
 */
#include "mainwindow/main_settings.h"

#include "mainwindow/tests/test_files.h"
#include "platform/ini/ini_file.h"

#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using testing::fileText;
using testing::modeOf;
using testing::putFile;

// Every key of the table: the text an empty User.ini leaves after a start and an exit, and a
// non-default text that must come back unchanged.
struct KeyRow {
    const char *section;
    const char *key;
    // "<missing>" is the fallback the tests pass to readString, so here it means that the key must
    // be absent from the file after the exit.
    const char *defaultText;
    // Compared as text after the round trip, so it has to be in the form the save writes: an hour
    // has no leading zero, as in 7:30:00.
    const char *otherText;
};

// The window rows depend on the numbers in startAndExit, a 1000x600 area and a 300x100 main
// window: Left is (1000 - 2*300)/2 = 200, Top is (600 - 100)/2 = 250, the playlist starts at 200 +
// 300 = 500 and is 300 + 30 = 330 wide. Rows of one section must stay together, because the
// round-trip test starts a section whenever the name changes.
const KeyRow kKeys[] = {
    {"Player", "RootNodeIndex", "-1", "3"},
    {"Player", "SelectNodeIndex", "-1", "7"},
    {"Player", "SelectItemIndex", "0", "12"},
    {"Player", "CurPlayID", "0", "100123"},
    {"Player", "Volume", "100", "35"},
    {"Player", "Balance", "0", "-40"},
    {"Options", "AlwaysOnTop", "0", "1"},
    {"Options", "TimingShutDown", "0", "1"},
    {"Options", "ShutDownTime", "0:00:00", "23:15:07"},
    {"Options", "EnabledHotkeys", "1", "0"},
    {"Options", "Reconnect", "1", "0"},
    {"Options", "RetryNum", "99", "5"},
    {"Options", "RetryDelay", "3", "10"},
    {"Options", "ShowHint", "1", "0"},
    {"Options", "EnableSound", "0", "1"},
    {"Options", "AutoUpdate", "1", "0"},
    {"Options", "AutoPlay", "0", "1"},
    {"Options", "AutoHide", "0", "1"},
    {"Options", "VideoFormVisible", "1", "0"},
    {"Options", "EnabledAnimate", "0", "1"},
    {"Options", "TrayIconVisible", "1", "0"},
    {"Options", "TrayClickTree", "0", "1"},
    {"Options", "TimingPlay", "0", "1"},
    {"Options", "TimingPlayTime", "0:00:00", "7:30:00"},
    {"Options", "TimingRecord", "0", "1"},
    {"Options", "TimingRecordStartTime", "0:00:00", "8:00:00"},
    {"Options", "TimingRecordEndTime", "0:00:00", "9:45:30"},
    {"Options", "AutoTalkClock", "0", "1"},
    {"Options", "TalkClockInterval", "60", "15"},
    {"Options", "MuteTalkClock", "0", "1"},
    {"Options", "NotShowCloseForm", "0", "1"},
    // Written only when it differs from what User.ini holds (1 when missing).
    {"Options", "CloseToTray", "<missing>", "0"},
    {"frmMain", "Left", "200", "-20"},
    {"frmMain", "Top", "250", "40"},
    {"frmPlayList", "Left", "500", "600"},
    {"frmPlayList", "Top", "250", "41"},
    {"frmPlayList", "Width", "330", "250"},
    {"frmPlayList", "Height", "100", "420"},
    {"frmPlayList", "Visible", "1", "0"},
    {"frmPlayList", "TreeVisible", "1", "0"},
    {"frmPlayList", "ClickMode", "1", "0"},
    {"Skin", "SkinName", "Default", "Blue"},
    {"Language", "CurLng", "eng", "chs"},
    {"Hotkeys", "Play", "3,80", "6,112"},
    {"Hotkeys", "Stop", "3,83", "0,0"},
    {"Hotkeys", "Clock", "3,84", "1,65"},
};

// GoogleTest builds a new fixture for each test, so each one starts in an empty folder of its own
// and may reuse the name User.ini.
class MainSettingsTest : public ::testing::Test {
protected:
    std::string path(const char *name) const { return dir_.filePath(name).toStdString(); }

    // One start and one exit: read, place the windows, write into the same file.
    void startAndExit(const std::string &userIni)
    {
        platform::IniFile ini(userIni);
        MainSettings settings = LoadMainSettings(ini);
        // The load can leave the language empty; the table's default "eng" for CurLng comes from
        // this line, not from the load.
        settings.CurLng = settings.CurLng.empty() ? "eng" : settings.CurLng;
        // Must run between load and save. It fills only the places that the file left unset, which
        // is why the -20 of the round-trip test survives.
        ResolveWindowDefaults(settings, {0, 0, 1000, 600, 300, 100});
        ASSERT_TRUE(SaveMainSettings(ini, settings));
    }

    QTemporaryDir dir_;
};

TEST_F(MainSettingsTest, EmptyUserIniGivesEveryDefault)
{
    const std::string userIni = path("User.ini");
    putFile(userIni, "");
    startAndExit(userIni);
    platform::IniFile after(userIni);
    for (const KeyRow &row : kKeys) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        EXPECT_EQ(after.readString(row.section, row.key, "<missing>"), row.defaultText);
    }
    // An empty result instead of "<missing>" shows that the key was written, with no value.
    EXPECT_EQ(after.readString("Player", "CurUserUrl", "<missing>"), "");
}

TEST_F(MainSettingsTest, EveryKeyRoundTripsThroughStartAndExit)
{
    const std::string userIni = path("User.ini");
    std::string text;
    std::string section;
    for (const KeyRow &row : kKeys) {
        // section starts empty, so the first row also gets its header.
        if (section != row.section)
            text += std::string("[") + row.section + "]\r\n";
        section = row.section;
        text += std::string(row.key) + "=" + row.otherText + "\r\n";
    }
    putFile(userIni, text);
    startAndExit(userIni);
    // The second run reads what the first one wrote, so a value that is written in a form the load
    // does not take back would show up here.
    startAndExit(userIni);
    platform::IniFile after(userIni);
    for (const KeyRow &row : kKeys) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        EXPECT_EQ(after.readString(row.section, row.key, "<missing>"), row.otherText);
    }
}

TEST_F(MainSettingsTest, FreeLocationIsKeptOnlyWithoutChannel)
{
    const std::string userIni = path("User.ini");
    putFile(userIni, "[Player]\r\nCurPlayID=0\r\nCurUserUrl=http://127.0.0.1/a||http://127.0.0.1/b\r\n");
    platform::IniFile ini(userIni);
    MainSettings settings = LoadMainSettings(ini);
    EXPECT_EQ(settings.CurUserUrl, "http://127.0.0.1/a||http://127.0.0.1/b");
    // With a channel set, the save must leave the stored CurUserUrl alone, even though the
    // settings now hold another one.
    settings.CurPlayID = 5;
    settings.CurUserUrl = "http://127.0.0.1/other";
    ResolveWindowDefaults(settings, {0, 0, 800, 600, 300, 100});
    ASSERT_TRUE(SaveMainSettings(ini, settings));
    EXPECT_EQ(platform::IniFile(userIni).readString("Player", "CurUserUrl"),
              "http://127.0.0.1/a||http://127.0.0.1/b");
}

TEST_F(MainSettingsTest, PlaylistBesideAMainWindowAtTheEdgeOfTheRange)
{
    // The playlist goes 300 to the right of the main window, held at INT_MAX where the sum would
    // overflow: INT_MAX - 300 still reaches INT_MAX exactly, and INT_MAX stays INT_MAX. The
    // negative cases are plain sums, -400 + 300 = -100.
    const struct {
        int mainLeft;
        int playListLeft;
    } cases[] = {{INT_MAX, INT_MAX}, {INT_MAX - 300, INT_MAX}, {INT_MIN, INT_MIN + 300}, {-400, -100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mainLeft);
        const std::string userIni = path("User.ini");
        putFile(userIni, "[frmMain]\r\nLeft=" + std::to_string(c.mainLeft) + "\r\n");
        platform::IniFile ini(userIni);
        MainSettings settings = LoadMainSettings(ini);
        ResolveWindowDefaults(settings, {0, 0, 1000, 600, 300, 100});
        EXPECT_EQ(settings.PlayListLeft, c.playListLeft);
    }
}

TEST_F(MainSettingsTest, CloseToTrayIsWrittenWhenTheUserChangesIt)
{
    const std::string userIni = path("User.ini");
    putFile(userIni, "");
    // false has to come first: a missing key counts as 1, so true on the empty file would be no
    // change and nothing would be written. After false has stored 0, true differs again and is
    // written as 1.
    for (bool value : {false, true}) {
        platform::IniFile ini(userIni);
        MainSettings settings = LoadMainSettings(ini);
        settings.CloseToTray = value;
        ASSERT_TRUE(SaveMainSettings(ini, settings));
        EXPECT_EQ(platform::IniFile(userIni).readString("Options", "CloseToTray"), value ? "1" : "0");
    }
}

TEST_F(MainSettingsTest, WrongTypesTakeTheDefaults)
{
    const std::string userIni = path("User.ini");
    // A number must be readable as a whole: 12x gives the default, not 12. An empty RetryNum or
    // SkinName also counts as wrong and takes its default.
    putFile(userIni,
            "[Player]\r\nVolume=loud\r\nCurPlayID=12x\r\n"
            "[Options]\r\nAutoUpdate=yes\r\nRetryNum=\r\nShutDownTime=25:99\r\nTimingPlayTime=noon\r\n"
            "[frmMain]\r\nLeft=left\r\nTop=1e5\r\n[Skin]\r\nSkinName=\r\n");
    MainSettings s = LoadMainSettings(platform::IniFile(userIni));
    const MainSettings def;
    EXPECT_EQ(s.Volume, def.Volume);
    EXPECT_EQ(s.CurPlayID, def.CurPlayID);
    EXPECT_EQ(s.AutoUpdate, def.AutoUpdate);
    EXPECT_EQ(s.Reconnection.RetryNum, def.Reconnection.RetryNum);
    EXPECT_EQ(s.ShutDownTime, def.ShutDownTime);
    EXPECT_EQ(s.TimingPlayTime, def.TimingPlayTime);
    // An unreadable place stays unset rather than becoming 0, so that ResolveWindowDefaults can
    // still compute it.
    EXPECT_FALSE(s.MainLeft.has_value());
    EXPECT_FALSE(s.MainTop.has_value());
    EXPECT_EQ(s.SkinName, "Default");
}

TEST_F(MainSettingsTest, WindowDefaultsCentreBothWindows)
{
    MainSettings s;
    ResolveWindowDefaults(s, {0, 0, 1024, 768, 275, 116});
    // The two windows are centred as a pair of equal widths, 2*275 = 550, which gives 237; the
    // height is centred for one window, 326.
    EXPECT_EQ(*s.MainLeft, (1024 - 550) / 2);
    EXPECT_EQ(*s.MainTop, (768 - 116) / 2);
    EXPECT_EQ(*s.PlayListLeft, *s.MainLeft + 275);
    EXPECT_EQ(*s.PlayListTop, *s.MainTop);
    EXPECT_EQ(*s.PlayListWidth, 305);
    EXPECT_EQ(*s.PlayListHeight, 116);
    // div rounds toward zero when the window is wider than half the work area.
    MainSettings narrow;
    ResolveWindowDefaults(narrow, {0, 0, 401, 300, 300, 100});
    // (401 - 600)/2 is -99.5, which becomes -99; rounding down would give -100.
    EXPECT_EQ(*narrow.MainLeft, -99);
}

TEST_F(MainSettingsTest, HotkeyValues)
{
    struct Row {
        const char *line; // the Play entry's line, or nullptr for a missing key
        THotkeySetting expected;
    };
    // A missing key gives the default pair 3,80, but a key that is present and empty gives 0,0.
    // Otherwise the two parts fall back separately: "4" keeps the default second number, ",66" the
    // default first one. Spaces around a number are ignored.
    const Row rows[] = {
        {nullptr, {3, 0x50}},  {"Play=", {0, 0}},     {"Play=x,y", {3, 0x50}},    {"Play=2,65", {2, 65}},
        {"Play=4", {4, 0x50}}, {"Play=,66", {3, 66}}, {"Play= 1 , 67 ", {1, 67}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line ? row.line : "<missing>");
        const std::string userIni = path("Hotkeys.ini");
        putFile(userIni, std::string("[Hotkeys]\r\n") + (row.line ? row.line : "") + "\r\n");
        auto hotkeys = LoadHotkeySettings(platform::IniFile(userIni));
        EXPECT_EQ(hotkeys[0], row.expected);
        // Stop is not in the file, so it keeps its own default whatever the Play line holds.
        EXPECT_EQ(hotkeys[1], (THotkeySetting {3, 0x53}));
    }
}

TEST_F(MainSettingsTest, UpdateKeysMergeOnlyWhatIsMissing)
{
    putFile(path("Ferlio.ini"), "[Update]\r\ndata_eng=7\r\nbin=1.2\r\ndll=3\r\n");
    putFile(path("User.ini"), "[Update]\r\nbin=\r\nsound=9\r\n");
    platform::IniFile ferlio(path("Ferlio.ini"));
    platform::IniFile user(path("User.ini"));
    MergeUpdateKeys(ferlio, user, "eng");
    platform::IniFile after(path("User.ini"));
    EXPECT_EQ(after.readString("Update", "data_eng", "<missing>"), "7");
    // A key that is present with an empty value counts as there, so the 1.2 from Ferlio.ini does
    // not replace it.
    EXPECT_EQ(after.readString("Update", "bin", "<missing>"), "");
    EXPECT_EQ(after.readString("Update", "dll", "<missing>"), "3");
    EXPECT_EQ(after.readString("Update", "sound", "<missing>"), "9");
}

TEST_F(MainSettingsTest, FirstStartCopiesFerlioIniWritable)
{
    // The source is read-only on purpose: a copy that took over its mode would lack the owner's
    // write bit, and later saves go to that copy.
    putFile(path("Ferlio.ini"), "[Options]\r\nAutoUpdate=0\r\n", 0444);
    CopyUserIniOnFirstStart(path("Ferlio.ini"), path("User.ini"));
    EXPECT_EQ(fileText(path("User.ini")), "[Options]\r\nAutoUpdate=0\r\n");
    EXPECT_TRUE(modeOf(path("User.ini")) & 0200);
    // A User.ini that exists is never replaced.
    putFile(path("User.ini"), "[Skin]\r\nSkinName=Mine\r\n");
    CopyUserIniOnFirstStart(path("Ferlio.ini"), path("User.ini"));
    EXPECT_EQ(fileText(path("User.ini")), "[Skin]\r\nSkinName=Mine\r\n");
}

TEST_F(MainSettingsTest, TimeTexts)
{
    EXPECT_EQ(TimeToIniText(0), "0:00:00");
    EXPECT_EQ(TimeToIniText((13 * 3600 + 5 * 60 + 9) / 86400.0), "13:05:09");
    // A time is a fraction of a day; the 45000 whole days are dropped and the half day gives
    // 12:00:00.
    EXPECT_EQ(TimeToIniText(45000.5), "12:00:00");
    EXPECT_DOUBLE_EQ(IniTextToTime("6:00:00", -1), 0.25);
    EXPECT_DOUBLE_EQ(IniTextToTime("06:00", -1), 0.25);
    // The second argument is what an unreadable text gives back; -1 cannot be mistaken for a time
    // of day.
    EXPECT_DOUBLE_EQ(IniTextToTime("", -1), -1);
    // A date in front is skipped: 18 of 24 hours is 0.75.
    EXPECT_DOUBLE_EQ(IniTextToTime("2026-01-02 18:00:00", -1), 0.75);
}

} // namespace
} // namespace ferlio
