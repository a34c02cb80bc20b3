/*
 * Drives the real options dialog against a fake host and checks both directions: running settings
 * into controls, and controls back into one applied settings object. Showing the dialog reads the
 * host; OK or Apply hands it a full MainSettings and writes the values that live elsewhere, namely
 * buffer times, proxies and the autostart entry. The fixture points the application folder and
 * XDG_CONFIG_HOME at temporary directories, so a test starts with nothing stored. Two tables pair
 * settings fields with controls, and the loops over them depend on visiting the rows in the same
 * order.
 */
#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/proxy_settings.h"
#include "mainwindow/main_settings.h"
#include "mainwindow/options_dialog.h"
#include "mainwindow/options_host.h"
#include "platform/fs/files.h"
#include "platform/settings/settings_store.h"
#include "tests/support/scoped_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

// Stands in for the main window: the dialog reads its starting values from here and hands its
// results back here, so a test can set the former and inspect the latter.
class FakeOptionsHost : public TOptionsHost {
public:
    MainSettings RunningOptions() override { return running; }
    void ApplyOptions(const MainSettings &options) override { applied.push_back(options); }
    // Reports the sounds as ready and counts the question, which lets a test tell whether the
    // dialog asked at all.
    bool TalkingClockSoundsReady() override
    {
        ++soundChecks;
        return true;
    }

    MainSettings running;
    // One entry per ApplyOptions call, so the size shows how often the dialog applied and an empty
    // vector proves that Cancel applied nothing.
    std::vector<MainSettings> applied;
    int soundChecks = 0;
};

// Functions are used instead of member pointers because one field is nested
// (Reconnection.Reconnect) and the controls are of both check box and radio button type. The field
// function returns a reference, so the same row serves to set a value and to read it.
struct BoolControl {
    const char *name;
    bool &(*field)(MainSettings &);
    QAbstractButton *(*control)(TfrmOptions &);
};

// clang-format off
#define BOOL_CONTROL(field, control)                                                                         \
    {                                                                                                        \
        #field, [](MainSettings &s) -> bool & { return s.field; },                                           \
        [](TfrmOptions &d) -> QAbstractButton * { return d.control; }                                        \
    }
// clang-format on

// Every check box and the close choice, with the running value it shows.
const BoolControl kBoolControls[] = {
    BOOL_CONTROL(EnabledHotkeys, chkEnabledHotkeys),
    BOOL_CONTROL(TrayClickTree, chkTrayClickTree),
    BOOL_CONTROL(ShowHint, chkShowHint),
    BOOL_CONTROL(EnableSound, chkEnableSound),
    BOOL_CONTROL(EnabledAnimate, chkEnabledAnimate),
    BOOL_CONTROL(TrayIconVisible, chkTrayIconVisible),
    BOOL_CONTROL(TimingShutDown, chkTimingShutDown),
    BOOL_CONTROL(VideoFormVisible, chkShowVideoForm),
    BOOL_CONTROL(AutoUpdate, chkAutoUpdate),
    BOOL_CONTROL(Reconnection.Reconnect, chkReconnect),
    BOOL_CONTROL(AutoHide, chkAutoHide),
    BOOL_CONTROL(AutoPlay, chkAutoPlay),
    BOOL_CONTROL(TimingPlay, chkTimingPlay),
    BOOL_CONTROL(TimingRecord, chkTimingRecord),
    BOOL_CONTROL(AutoTalkClock, chkTalkClock),
    BOOL_CONTROL(MuteTalkClock, chkMuteTalkClock),
    BOOL_CONTROL(CloseToTray, rbMinimize),
};

// Plain member pointers are enough here, since the fields are direct DateTime members and the
// controls are all QTimeEdit.
struct TimeControl {
    const char *name;
    DateTime MainSettings::*field;
    QTimeEdit *TfrmOptions::*control;
};

// The row's position gives its test hour: rows start at hours 1 to 4 and are changed to hours 10
// to 13, so two controls wired to each other's fields would be noticed.
const TimeControl kTimeControls[] = {
    {"ShutDownTime", &MainSettings::ShutDownTime, &TfrmOptions::dtpShutDown},
    {"TimingPlayTime", &MainSettings::TimingPlayTime, &TfrmOptions::dtpTimingPlay},
    {"TimingRecordStartTime", &MainSettings::TimingRecordStartTime, &TfrmOptions::dtpTimingRecordStart},
    {"TimingRecordEndTime", &MainSettings::TimingRecordEndTime, &TfrmOptions::dtpTimingRecordEnd},
};

// Builds a time of day as a fraction of a day with no date part: 6:00:00 is 21600 / 86400 = 0.25.
DateTime hms(int h, int m, int s)
{
    // The divisor must be a floating-point number; an integer division would give 0 for every time
    // before midnight.
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// Gives each test its own folders and host. The members are built in declaration order, and
// configHome needs the path of config, so config has to stay above it.
class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir gives its path without a closing slash, so one is added for the
        // application folder.
        SetAppPathForTesting(root.path().toStdString() + "/");
        ResetLogForTesting();
        QApplication::setApplicationName("Ferlio");
    }
    void TearDown() override { ResetLogForTesting(); }

    // Clicks a check box or radio button to the wanted state.
    static void setButton(QAbstractButton *button, bool on)
    {
        // Clicks only on a difference, because a click toggles a check box. Clicking, unlike
        // setChecked, also emits the clicked signal as a user's action would.
        if (button->isChecked() != on) {
            // A checked radio button cannot be cleared by clicking it; another one of its group
            // has to be clicked. The request is therefore dropped, and the caller must click the
            // other button itself.
            if (auto *radio = qobject_cast<QRadioButton *>(button); radio && !on)
                return;
            button->click();
        }
    }

    QTemporaryDir root;
    QTemporaryDir config;
    ferlio::testing::ScopedEnv configHome {"XDG_CONFIG_HOME", config.path().toStdString()};
    FakeOptionsHost host;
};

TEST_F(OptionsDialogTest, EveryControlShowsTheRunningValueAndOkHandsEachBack)
{
    // Two rounds with opposite values show each switch both on and off. In round 0 the rows with
    // even positions are on, in round 1 those with odd positions.
    for (int pattern = 0; pattern < 2; ++pattern) {
        SCOPED_TRACE(pattern);
        host.running = MainSettings {};
        host.applied.clear();
        int i = 0;
        for (const BoolControl &c : kBoolControls)
            c.field(host.running) = (i++ + pattern) % 2 == 0;
        host.running.Reconnection.RetryNum = 7 + pattern;
        host.running.Reconnection.RetryDelay = 12 + pattern;
        host.running.TalkClockInterval = pattern ? 15 : 30;
        i = 0;
        // In round 1 the first row holds day 46000 at 1:03:03.4, and the dialog has to show
        // 1:03:03.
        for (const TimeControl &c : kTimeControls)
            host.running.*c.field =
                46000 * pattern + hms(1 + i++, 2 + pattern, 3) + 0.4 / 86400; // date, ms dropped
        // Volume has no control in the dialog; it is set to see that applying carries over
        // settings the dialog does not edit.
        host.running.Volume = 33;

        TfrmOptions dialog(host);
        dialog.show();
        for (const BoolControl &c : kBoolControls) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.control(dialog)->isChecked(), c.field(host.running));
        }
        EXPECT_EQ(dialog.rbExit->isChecked(), !host.running.CloseToTray);
        EXPECT_EQ(dialog.seRetryNum->value(), host.running.Reconnection.RetryNum);
        EXPECT_EQ(dialog.seRetrydelay->value(), host.running.Reconnection.RetryDelay);
        EXPECT_EQ(dialog.cbbTalkClock->currentText().toInt(), host.running.TalkClockInterval);
        i = 0;
        for (const TimeControl &c : kTimeControls) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ((dialog.*c.control)->time(), QTime(1 + i++, 2 + pattern, 3));
        }
        // Filling the controls from the host must not count as a change by the user.
        EXPECT_FALSE(dialog.btnApply->isEnabled());

        // Every value changed in the dialog, then OK.
        for (const BoolControl &c : kBoolControls)
            setButton(c.control(dialog), !(c.field(host.running)));
        // setButton could not clear rbMinimize, so the switch to exit is made here. This happens
        // in round 0, where CloseToTray, at position 16, starts on.
        if (host.running.CloseToTray)
            dialog.rbExit->click();
        EXPECT_TRUE(dialog.btnApply->isEnabled());
        // Setting values from code works on disabled controls too. In round 1 Reconnect has just
        // been switched off, and the retry numbers must still be applied.
        dialog.seRetryNum->setValue(40);
        dialog.seRetrydelay->setValue(9);
        dialog.cbbTalkClock->setCurrentText("60");
        i = 0;
        for (const TimeControl &c : kTimeControls)
            (dialog.*c.control)->setTime(QTime(10 + i++, 20, 30));
        dialog.btnOk->click();

        EXPECT_FALSE(dialog.isVisible());
        // Stops the test here if nothing was applied, since the next line reads the first element.
        ASSERT_EQ(host.applied.size(), 1u);
        MainSettings out = host.applied[0];
        for (const BoolControl &c : kBoolControls) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.field(out), !(c.field(host.running)));
        }
        EXPECT_EQ(out.Reconnection.RetryNum, 40);
        EXPECT_EQ(out.Reconnection.RetryDelay, 9);
        EXPECT_EQ(out.TalkClockInterval, 60);
        i = 0;
        for (const TimeControl &c : kTimeControls) {
            SCOPED_TRACE(c.name);
            // The expected value has no day number, so this also shows that the date of round 1 is
            // gone after applying.
            EXPECT_DOUBLE_EQ(out.*c.field, hms(10 + i++, 20, 30));
        }
        EXPECT_EQ(out.Volume, 33); // not the dialog's
        EXPECT_EQ(out.Hotkeys, host.running.Hotkeys);
        // The sounds are asked for once when the talking clock ends up on and not at all
        // otherwise. It starts on in round 0 and is flipped off, giving 0; round 1 goes the other
        // way and gives 1.
        EXPECT_EQ(host.soundChecks, out.AutoTalkClock ? 1 : 0);
        // The host outlives the round, so its counter has to start again from zero.
        host.soundChecks = 0;
    }
}

// Touches settings of each storage kind before cancelling: host options, autostart, buffer and a
// hotkey. The same dialog object is then shown again, so leftovers in its controls would be seen.
TEST_F(OptionsDialogTest, CancelChangesNothingAndTheNextShowReadsAgain)
{
    host.running.AutoPlay = false;
    host.running.Reconnection.RetryNum = 5;
    TfrmOptions dialog(host);
    dialog.show();
    dialog.chkAutoPlay->click();
    dialog.chkAutoRun->click();
    dialog.chkBuffer->click();
    dialog.seBuffer->setValue(20);
    dialog.seRetryNum->setValue(50);
    // The row is selected before the text is set, because selecting a row loads that row's
    // combination into the field.
    dialog.lvHotkeys->setCurrentItem(dialog.lvHotkeys->topLevelItem(0));
    dialog.edtHotkey->setText("F9");
    dialog.btnHotkey->click();
    dialog.btnCancel->click();
    EXPECT_TRUE(host.applied.empty());
    EXPECT_FALSE(platform::autostartEnabled("Ferlio"));
    // Not even an empty settings file may exist after Cancel.
    EXPECT_FALSE(platform::readFile(platform::SettingsStore().path()).has_value());

    // Changed between the two shows: 6 can only come from a new read of the host, while 5 would be
    // the first read and 50 the cancelled edit.
    host.running.Reconnection.RetryNum = 6;
    dialog.show();
    EXPECT_FALSE(dialog.chkAutoPlay->isChecked());
    EXPECT_FALSE(dialog.chkAutoRun->isChecked());
    EXPECT_FALSE(dialog.chkBuffer->isChecked());
    EXPECT_EQ(dialog.seRetryNum->value(), 6);
    EXPECT_EQ(dialog.lvHotkeys->topLevelItem(0)->text(1), "Ctrl + Alt + P");
    EXPECT_FALSE(dialog.btnApply->isEnabled());
}

// Compares the enabled state of dependent controls with the box after each click, so no particular
// starting state is assumed.
TEST_F(OptionsDialogTest, DependentControlsFollowTheirCheckBoxes)
{
    TfrmOptions dialog(host);
    dialog.show();
    struct Dependent {
        QCheckBox *box;
        std::vector<QWidget *> controls;
    };
    const Dependent dependents[] = {
        {dialog.chkTimingPlay, {dialog.dtpTimingPlay}},
        {dialog.chkTimingRecord, {dialog.dtpTimingRecordStart, dialog.dtpTimingRecordEnd}},
        {dialog.chkTalkClock, {dialog.cbbTalkClock}},
        {dialog.chkTimingShutDown, {dialog.dtpShutDown}},
        {dialog.chkReconnect, {dialog.seRetryNum, dialog.seRetrydelay}},
        {dialog.chkBuffer, {dialog.seBuffer}},
        {dialog.chkProxy, {dialog.edtHost, dialog.edtPort}},
        {dialog.chkEnabledHotkeys, {dialog.lvHotkeys, dialog.edtHotkey, dialog.btnHotkey}},
    };
    for (const Dependent &d : dependents) {
        SCOPED_TRACE(d.box->objectName().toStdString());
        // Two clicks cover both states and leave the box as it was found.
        for (int flip = 0; flip < 2; ++flip) {
            d.box->click();
            for (QWidget *control : d.controls)
                EXPECT_EQ(control->isEnabled(), d.box->isChecked());
        }
    }
    // The two labels switch their check boxes.
    bool talk = dialog.chkTalkClock->isChecked(), shutDown = dialog.chkTimingShutDown->isChecked();
    QTest::mouseClick(dialog.lblTalkClock, Qt::LeftButton);
    QTest::mouseClick(dialog.lblShutDown, Qt::LeftButton);
    EXPECT_NE(dialog.chkTalkClock->isChecked(), talk);
    EXPECT_NE(dialog.chkTimingShutDown->isChecked(), shutDown);
}

TEST_F(OptionsDialogTest, TalkClockIntervalOutsideTheListSelectsNothingAndAppliesSixty)
{
    // 45 is not among the intervals offered by the combo box.
    host.running.TalkClockInterval = 45;
    TfrmOptions dialog(host);
    dialog.show();
    EXPECT_EQ(dialog.cbbTalkClock->currentIndex(), -1);
    // Nothing was edited, so Apply is still disabled, and a disabled button ignores click(). It is
    // enabled by hand to reach the apply step with no interval selected.
    dialog.btnApply->setEnabled(true);
    dialog.btnApply->click();
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0].TalkClockInterval, 60);
    EXPECT_FALSE(dialog.btnApply->isEnabled());
}

TEST_F(OptionsDialogTest, BufferValuesAreWrittenForBothPlayersAndReadBack)
{
    // Holds what goes into the dialog, the values then expected in the store for the two players,
    // and the seconds shown at the next opening. custom is in milliseconds, real is a text in
    // seconds.
    struct Case {
        bool buffer;
        int seconds;
        int custom, useDefault;
        std::string real;
        int shownAgain;
    };
    // The two players have different limits: 0 seconds is raised to 1000 ms for one but stays "0"
    // for the other, and 90 is cut to 60000 ms but stays "90". The dialog shows the first value
    // again, so 0 comes back as 1 and 90 as 60. With the box off, the 20 is ignored and 5 seconds
    // are written.
    const Case cases[] = {
        {true, 0, 1000, 0, "0", 1},
        {true, 90, 60000, 0, "90", 60},
        {false, 20, 5000, 1, "5", 5},
        {true, 30, 30000, 0, "30", 30},
    };
    // One dialog serves all cases, so each starts from the values the one before it stored.
    TfrmOptions dialog(host);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.buffer) + " " + std::to_string(c.seconds));
        dialog.show();
        setButton(dialog.chkBuffer, c.buffer);
        dialog.seBuffer->setValue(c.seconds);
        dialog.btnOk->click();
        // Opened after OK, so it reads what the dialog has written. The fallbacks -1 and "?" match
        // no expected value, which makes a missing key fail.
        platform::SettingsStore store;
        EXPECT_EQ(store.readInteger("Software\\Microsoft\\MediaPlayer\\Preferences", "CustomBufferTime", -1),
                  c.custom);
        EXPECT_EQ(
            store.readInteger("Software\\Microsoft\\MediaPlayer\\Preferences", "UseDefaultBufferTime", -1),
            c.useDefault);
        EXPECT_EQ(store.readString(kRealPreferencesKey, "BufferedPlayTime", "?"), c.real);
        dialog.show();
        EXPECT_EQ(dialog.chkBuffer->isChecked(), c.buffer);
        EXPECT_EQ(dialog.seBuffer->value(), c.shownAgain);
        dialog.btnCancel->click();
    }
    // Texts that are no number take the defaults.
    EXPECT_EQ(BufferPreferencesFor(true, "abc").CustomBufferTime, 15000);
    // The fallbacks differ too: 15 seconds for the first player, given as 15000 ms, and 5 seconds
    // for the second.
    EXPECT_EQ(BufferPreferencesFor(true, "abc").BufferedPlayTime, "5");
    // The second player's limit is 300 seconds, which the cases above do not reach.
    EXPECT_EQ(BufferPreferencesFor(true, "400").BufferedPlayTime, "300");
}

TEST_F(OptionsDialogTest, StartWithTheSessionWritesAndRemovesTheAutostartEntry)
{
    TfrmOptions dialog(host);
    dialog.show();
    EXPECT_FALSE(dialog.chkAutoRun->isChecked());
    EXPECT_NE(dialog.chkAutoRun->text().indexOf("Ferlio"), -1);
    dialog.chkAutoRun->click();
    dialog.btnApply->click();
    EXPECT_TRUE(platform::autostartEnabled("Ferlio"));
    std::string entry =
        platform::readFile(config.path().toStdString() + "/autostart/Ferlio.desktop").value_or("");
    // The entry has to name this executable. A missing file reads as an empty text and fails here
    // as well.
    EXPECT_NE(entry.find(GetExePath()), std::string::npos) << entry;
    dialog.show();
    EXPECT_TRUE(dialog.chkAutoRun->isChecked());
    dialog.chkAutoRun->click();
    dialog.btnOk->click();
    EXPECT_FALSE(platform::autostartEnabled("Ferlio"));
}

// One dialog goes through simple mode, the separate proxy tabs and back. The steps build on each
// other: what one OK stores is what the next show starts from.
TEST_F(OptionsDialogTest, SimpleProxyAndMoreModeWriteThePlayersProxies)
{
    TfrmOptions dialog(host);
    dialog.show();
    EXPECT_FALSE(dialog.chkProxy->isChecked());
    EXPECT_FALSE(dialog.pgcOptions->isTabVisible(TfrmOptions::pgProxyRP));
    EXPECT_EQ(dialog.edtPort_RP->text(), "80"); // nothing stored yet
    EXPECT_EQ(dialog.edtPort_WMP->text(), "80");
    dialog.chkProxy->click();
    // The spaces around the host must be gone in the stored text.
    dialog.edtHost->setText(" proxy.lan ");
    dialog.edtPort->setText("3128");
    dialog.btnOk->click();
    EXPECT_EQ(GetRealProxyStr(), "proxy.lan:3128");
    EXPECT_EQ(GetWmpProxyStr(), "proxy.lan:3128");

    dialog.show();
    EXPECT_TRUE(dialog.chkProxy->isChecked());
    EXPECT_EQ(dialog.edtHost->text(), "proxy.lan");
    // More: both proxy tabs, the simple proxy disabled; each protocol keeps its own values.
    dialog.btnMore->click();
    EXPECT_TRUE(dialog.pgcOptions->isTabVisible(TfrmOptions::pgProxyRP));
    EXPECT_TRUE(dialog.pgcOptions->isTabVisible(TfrmOptions::pgProxyWMP));
    EXPECT_EQ(dialog.btnMore->text().toStdString(), LangStrings(93));
    EXPECT_FALSE(dialog.chkProxy->isEnabled());
    EXPECT_TRUE(dialog.rbUse_RP->isChecked());
    // The separate tabs start from what simple mode stored for both players.
    EXPECT_EQ(dialog.edtHost_RP->text(), "proxy.lan");
    dialog.cbbProtocol_RP->setCurrentIndex(2); // RTSP
    EXPECT_FALSE(dialog.rbBrowser_RP->isEnabled());
    // Switching RTSP to no proxy sets its support flag to "0" but keeps the host, which can still
    // be edited below.
    dialog.rbNo_RP->click();
    QTest::keyClicks(dialog.edtHost_RP, "x"); // edits store the trimmed text under RTSP
    EXPECT_EQ(dialog.RealProxy().RTSPProxyHost, "proxy.lanx");
    EXPECT_EQ(dialog.RealProxy().RTSPProxySupport, "0");
    dialog.cbbProtocol_WMP->setCurrentIndex(1); // MMS
    dialog.rbAuto_WMP->click();
    // A port that is not a number falls back to 80.
    dialog.edtPort_WMP->clear();
    QTest::keyClicks(dialog.edtPort_WMP, "abc");
    EXPECT_EQ(dialog.WmpProxy().MMS.ProxyPort, 80);
    // Back on the first protocol, the choice made for MMS must not show.
    dialog.cbbProtocol_WMP->setCurrentIndex(0);
    EXPECT_TRUE(dialog.rbUse_WMP->isChecked());
    dialog.btnOk->click();
    TRealProxySettings real = ReadRealProxySettings();
    EXPECT_EQ(real.RTSPProxyHost, "proxy.lanx");
    EXPECT_EQ(real.RTSPProxySupport, "0");
    EXPECT_EQ(real.HTTPProxySupport, "1");
    TWmpProxySettings wmp = ReadWmpProxySettings();
    // The styles seen in this test are 0 for no proxy, 2 for the entered one and 3 for automatic.
    EXPECT_EQ(wmp.MMS.ProxyStyle, 3);
    EXPECT_EQ(wmp.MMS.ProxyPort, 80);
    EXPECT_EQ(wmp.HTTP.ProxyStyle, 2);
    // OK has hidden the dialog but not left the separate mode, so this click returns to simple
    // mode; the button's text and the enabled check box show it.
    dialog.btnMore->click();
    EXPECT_EQ(dialog.btnMore->text().toStdString(), LangStrings(94));
    EXPECT_TRUE(dialog.chkProxy->isEnabled());

    // The browser's settings for RealPlayer HTTP copy the desktop's proxy.
    ferlio::testing::ScopedEnv proxy("http_proxy", "http://desk.lan:8081/");
    dialog.show();
    dialog.btnMore->click();
    dialog.cbbProtocol_RP->setCurrentIndex(0);
    dialog.rbBrowser_RP->click();
    // The address is split into host and port, and both the support flag and the browser flag are
    // set.
    EXPECT_EQ(dialog.RealProxy().HTTPProxyHost, "desk.lan");
    EXPECT_EQ(dialog.RealProxy().HTTPProxyPort, "8081");
    EXPECT_EQ(dialog.RealProxy().HTTPProxySupport, "1");
    EXPECT_EQ(dialog.RealProxy().GetHTTPProxyFromBrowser, "1");
    dialog.btnMore->click();
    dialog.chkProxy->click(); // simple mode, unchecked: both cleared
    // Guards the next step: if the box had started unchecked, the click would have switched the
    // proxy on.
    ASSERT_FALSE(dialog.chkProxy->isChecked());
    dialog.btnOk->click();
    EXPECT_EQ(ReadRealProxySettings().HTTPProxySupport, "0");
    EXPECT_EQ(ReadWmpProxySettings().HTTP.ProxyStyle, 0);
}

TEST_F(OptionsDialogTest, HotkeyFieldCapturesCombinationsAndSetStoresThem)
{
    // The first number adds up modifiers, with Alt 1, Ctrl 2 and Shift 4, so 6 is Ctrl + Shift and
    // 3 is Ctrl + Alt. The second is the key code, 0x4B for K. Both rows are set before the dialog
    // reads the host.
    host.running.Hotkeys[1] = {4 | 2, 0x4B}; // Stop: Ctrl + Shift + K
    host.running.Hotkeys[2] = {0, 0};        // Preview: off
    TfrmOptions dialog(host);
    dialog.show();
    EXPECT_EQ(dialog.lvHotkeys->topLevelItemCount(), 22);
    EXPECT_EQ(dialog.lvHotkeys->topLevelItem(0)->text(0), "Play/Pause");
    EXPECT_EQ(dialog.lvHotkeys->topLevelItem(0)->text(1), "Ctrl + Alt + P");
    EXPECT_EQ(dialog.lvHotkeys->topLevelItem(1)->text(1), "Ctrl + Shift + K");
    EXPECT_EQ(dialog.lvHotkeys->topLevelItem(2)->text(1), "");

    struct Press {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // A letter pressed alone gets Ctrl + Alt added, while a function key stands by itself. Given
    // modifiers are kept as they are, and a modifier without a key empties the field.
    const Press presses[] = {
        {"P alone", Qt::Key_P, Qt::NoModifier, "Ctrl + Alt + P"},
        {"F5 alone", Qt::Key_F5, Qt::NoModifier, "F5"},
        {"Ctrl+Shift+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl + Shift + Left"},
        {"Alt+7", Qt::Key_7, Qt::AltModifier, "Alt + 7"},
        {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier, ""},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, ""},
    };
    dialog.lvHotkeys->setCurrentItem(dialog.lvHotkeys->topLevelItem(3));
    EXPECT_EQ(dialog.edtHotkey->text(), "Ctrl + Alt + Right");
    for (const Press &p : presses) {
        SCOPED_TRACE(p.name);
        QTest::keyClick(dialog.edtHotkey, p.key, p.modifiers);
        EXPECT_EQ(dialog.edtHotkey->text(), p.text);
    }
    // The last case left the field empty, so a combination is entered first to give Backspace
    // something to clear.
    QTest::keyClick(dialog.edtHotkey, Qt::Key_P);
    QTest::keyClick(dialog.edtHotkey, Qt::Key_Backspace);
    EXPECT_EQ(dialog.edtHotkey->text(), "");
    QTest::keyClick(dialog.edtHotkey, Qt::Key_A); // typed characters never land as text
    EXPECT_EQ(dialog.edtHotkey->text(), "Ctrl + Alt + A");

    // Capturing keys only fills the field; the change counts once Set has stored it in the row.
    EXPECT_FALSE(dialog.btnApply->isEnabled());
    QTest::keyClick(dialog.edtHotkey, Qt::Key_Return); // Enter clicks Set
    EXPECT_EQ(dialog.lvHotkeys->topLevelItem(3)->text(1), "Ctrl + Alt + A");
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    // Set passes the focus to the list. Without an active window no widget has the focus, and that
    // is accepted too.
    EXPECT_TRUE(dialog.lvHotkeys->hasFocus() || !QApplication::focusWidget());

    // A duplicate of another row's combination is stored as set: registering it is what refuses it.
    dialog.lvHotkeys->setCurrentItem(dialog.lvHotkeys->topLevelItem(4));
    // Setting the text directly skips the key capture, so Set has to turn the text itself back
    // into modifiers and key.
    dialog.edtHotkey->setText("Ctrl + Alt + P");
    dialog.btnHotkey->click();
    dialog.btnApply->click();
    ASSERT_EQ(host.applied.size(), 1u);
    const auto &hotkeys = host.applied[0].Hotkeys;
    EXPECT_EQ(hotkeys[0], (THotkeySetting {3, 0x50}));
    EXPECT_EQ(hotkeys[1], (THotkeySetting {6, 0x4B})); // Shift kept through load and apply
    EXPECT_EQ(hotkeys[2], (THotkeySetting {0, 0}));
    EXPECT_EQ(hotkeys[3], (THotkeySetting {3, 0x41}));
    EXPECT_EQ(hotkeys[4], (THotkeySetting {3, 0x50}));
    // A row that was not touched comes back exactly as the host gave it.
    EXPECT_EQ(hotkeys[5], host.running.Hotkeys[5]);
}

TEST_F(OptionsDialogTest, ShowPageSelectsThePage)
{
    TfrmOptions dialog(host);
    // The dialog has not been shown yet, so ShowPage has to open it as well as pick the page; the
    // second call changes the page while it is open.
    dialog.ShowPage(TfrmOptions::pgHotkeys);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.pgcOptions->currentWidget(), dialog.tsHotkeys);
    dialog.ShowPage(TfrmOptions::pgTasks);
    EXPECT_EQ(dialog.pgcOptions->currentWidget(), dialog.tsTasks);
    // The page constants serve as tab positions, so their order has to match that of the tabs.
    EXPECT_EQ(dialog.pgcOptions->tabText(TfrmOptions::pgPlayer), "Player");
}

} // namespace
