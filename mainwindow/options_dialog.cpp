/*
 * Builds a tabbed settings window, fills it from the current settings and writes the edited values
 * back. The constructor creates the pages and wires their signals, but the values come later: each
 * show that does not come from the window system runs LoadOptions. User edits end up in changed(),
 * which refreshes the greyed-out controls and enables Apply. btnApplyClick then sends the proxies,
 * the autostart entry and the buffer times to their own stores, and the remaining options to the
 * host as one MainSettings. loading_ separates values set by LoadOptions from user edits, and the
 * visibility of the proxy tabs doubles as the simple or detailed proxy mode.
 */
#include "mainwindow/options_dialog.h"

#include "foundation/app_paths.h"
#include "foundation/controls/named_widgets.h"
#include "foundation/def_hotkeys.h"
#include "foundation/lang_strings.h"
#include "foundation/translate_form.h"
#include "mainwindow/main_settings.h"
#include "mainwindow/options_host.h"
#include "platform/settings/settings_store.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ferlio {
namespace {

// LoadOptions reads and btnApplyClick writes the buffer values under this same key, so what is
// applied shows again at the next load.
const char *const kWmpPreferencesKey = "Software\\Microsoft\\MediaPlayer\\Preferences";

// Accepts plain digits only, so an empty text, a sign or a space gives nullopt and the caller
// picks its own default.
std::optional<int> parseDecimal(const std::string &text)
{
    // Nine digits at most, 999999999, still fit a 32-bit int, so std::stoi cannot throw
    // out_of_range here.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    return std::stoi(text);
}

// Takes the part of a day after the whole days and turns it into a clock time: 1.75 leaves 0.75,
// which is 64800 seconds, or 18:00:00.
QTime timeOfDay(DateTime value)
{
    double fraction = value - std::floor(value);
    // A fraction just below 1 can round up to 86400, which addSecs would wrap to 00:00:00; the
    // clamp keeps it at 23:59:59.
    int seconds = std::clamp(static_cast<int>(std::lround(fraction * 86400)), 0, 86399);
    return QTime(0, 0).addSecs(seconds);
}

// The picker's time of day, as "h:n:s" text parsed back: no date, no fraction of a second.
DateTime pickerTime(const QTimeEdit *picker)
{
    QTime time = picker->time();
    // The floating-point divisor matters, as an integer division would give 0 for every time.
    // 18:00:00 is 64800 / 86400.0 = 0.75, which timeOfDay turns back into 18:00:00.
    return (time.hour() * 3600 + time.minute() * 60 + time.second()) / 86400.0;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QTimeEdit *timePicker(QWidget *parent, const char *name)
{
    auto *picker = new QTimeEdit(parent);
    picker->setObjectName(name);
    picker->setDisplayFormat("HH:mm:ss");
    return picker;
}

QSpinBox *spin(QWidget *parent, const char *name, int minimum, int maximum)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    // QSpinBox pulls any later setValue into this range, so a stored number outside it shows as
    // the nearest bound, and Apply then writes that bound.
    box->setRange(minimum, maximum);
    return box;
}

using form::label;

} // namespace

// Turns the Buffer tick and the seconds text into values for two players, each with its own unit,
// limits and fallback. With buffering on, "120" gives CustomBufferTime 60000 (60 seconds in
// milliseconds) and BufferedPlayTime "120"; "0" gives 1000 and "0"; a text that does not parse
// gives 15000 and "5". With buffering off the text is ignored and the results are 5000 and "5",
// with UseDefaultBufferTime set to 1.
TBufferPreferences BufferPreferencesFor(bool buffer, const std::string &secondsText)
{
    TBufferPreferences preferences;
    std::optional<int> seconds = parseDecimal(secondsText);
    preferences.CustomBufferTime = buffer ? std::clamp(seconds.value_or(15), 1, 60) * 1000 : 5000;
    preferences.UseDefaultBufferTime = buffer ? 0 : 1;
    preferences.BufferedPlayTime = std::to_string(buffer ? std::clamp(seconds.value_or(5), 0, 300) : 5);
    return preferences;
}

// Qt::Window makes this a separate window even when it has a parent. The order of the build calls
// is the order of the tabs, and pgProxyRP and pgProxyWMP address tabs by index, so a page added or
// moved before the proxy pages shifts the tabs those constants must match.
TfrmOptions::TfrmOptions(TOptionsHost &host, QWidget *parent) : QWidget(parent, Qt::Window), host_(host)
{
    setObjectName("frmOptions");
    setWindowTitle("Options");
    pgcOptions = new QTabWidget(this);
    pgcOptions->setObjectName("pgcOptions");
    buildGeneral();
    buildTasks();
    buildPlayer();
    tsProxy_RP = buildProxyPage(true);
    tsProxy_WMP = buildProxyPage(false);
    pgcOptions->addTab(tsProxy_RP, "Real Proxy");
    pgcOptions->addTab(tsProxy_WMP, "Windows Media Proxy");
    buildHotkeys();
    pgcOptions->setTabVisible(pgProxyRP, false);
    pgcOptions->setTabVisible(pgProxyWMP, false);

    btnOk = new QPushButton("&OK", this);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnApply = new QPushButton("&Apply", this);
    btnApply->setObjectName("btnApply");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pgcOptions);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TfrmOptions::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmOptions::btnCancelClick);
    connect(btnApply, &QPushButton::clicked, this, &TfrmOptions::btnApplyClick);
    connect(btnMore, &QPushButton::clicked, this, &TfrmOptions::btnMoreClick);
    connect(btnHotkey, &QPushButton::clicked, this, &TfrmOptions::btnHotkeyClick);
    // Has to follow all the build calls: it searches for child widgets and uses the page members,
    // so a control created later would not be wired.
    connectChanges();

    TranslateForm(this);
    const QString title = QApplication::applicationName();
    // Done after TranslateForm so that the replacement works on the final captions, and a %s in a
    // translated text is filled in as well.
    for (QCheckBox *box : {chkAutoRun, chkAutoPlay, chkAutoHide})
        box->setText(box->text().replace("%s", title));
    btnApply->setEnabled(false);
    resize(480, 400);
}

// The page is created without a parent; addTab puts it into the tab widget, which then owns it.
// That also makes its controls descendants of the dialog, where findChildren in connectChanges can
// reach them.
void TfrmOptions::buildGeneral()
{
    tsGeneral = new QWidget;
    tsGeneral->setObjectName("tsGeneral");
    chkTrayClickTree = check(tsGeneral, "chkTrayClickTree", "Pop-up radio tree on tray icon click");
    chkShowHint = check(tsGeneral, "chkShowHint", "Show hint");
    chkShowVideoForm = check(tsGeneral, "chkShowVideoForm", "Show video window");
    chkEnableSound = check(tsGeneral, "chkEnableSound", "Enable sound");
    chkAutoRun = check(tsGeneral, "chkAutoRun", "Automatically run %s when I log in.");
    chkAutoPlay = check(tsGeneral, "chkAutoPlay", "Automatically play when %s starts.");
    chkAutoHide = check(tsGeneral, "chkAutoHide", "Hide to tray icon when %s starts.");
    chkAutoUpdate = check(tsGeneral, "chkAutoUpdate", "Automatically upgrade");
    chkEnabledAnimate = check(tsGeneral, "chkEnabledAnimate", "Enable cycle icons.");
    chkTrayIconVisible = check(tsGeneral, "chkTrayIconVisible", "Show tray icon");
    gbClose = new QGroupBox("When you close main pannel:", tsGeneral);
    gbClose->setObjectName("gbClose");
    // Both buttons have gbClose as parent, which makes them exclusive: checking one clears the
    // other, so LoadOptions checks just one of them.
    rbMinimize = new QRadioButton("Minimize to system tray without exiting", gbClose);
    rbMinimize->setObjectName("rbMinimize");
    rbExit = new QRadioButton("Exit program", gbClose);
    rbExit->setObjectName("rbExit");
    auto *close = new QVBoxLayout(gbClose);
    close->addWidget(rbMinimize);
    close->addWidget(rbExit);
    auto *layout = new QVBoxLayout(tsGeneral);
    for (QCheckBox *box : {chkTrayClickTree, chkShowHint, chkShowVideoForm, chkEnableSound, chkAutoRun,
                           chkAutoPlay, chkAutoHide, chkAutoUpdate, chkEnabledAnimate, chkTrayIconVisible})
        layout->addWidget(box);
    layout->addWidget(gbClose);
    layout->addStretch();
    pgcOptions->addTab(tsGeneral, "General");
}

void TfrmOptions::buildTasks()
{
    tsTasks = new QWidget;
    tsTasks->setObjectName("tsTasks");
    chkTimingPlay = check(tsTasks, "chkTimingPlay", "Automatically play at:");
    dtpTimingPlay = timePicker(tsTasks, "dtpTimingPlay");
    chkTimingRecord = check(tsTasks, "chkTimingRecord", "Automatically record between");
    dtpTimingRecordStart = timePicker(tsTasks, "dtpTimingRecordStart");
    lblRecordAnd = label(tsTasks, "lblRecordAnd", "and");
    dtpTimingRecordEnd = timePicker(tsTasks, "dtpTimingRecordEnd");
    // The caption is empty because the text sits in a separate label in the next column;
    // eventFilter makes a click on that label toggle the box.
    chkTalkClock = check(tsTasks, "chkTalkClock", "");
    lblTalkClock = label(tsTasks, "lblTalkClock", "Automatically talking clock at:");
    cbbTalkClock = new QComboBox(tsTasks);
    cbbTalkClock->setObjectName("cbbTalkClock");
    // Entries must stay plain numbers: LoadOptions finds the stored interval by its text, and
    // btnApplyClick parses the chosen text back.
    cbbTalkClock->addItems({"60", "30", "15"});
    lblTalkClockMinutes = label(tsTasks, "lblTalkClockMinutes", "minutes.");
    chkMuteTalkClock = check(tsTasks, "chkMuteTalkClock", "Player mute when talking clock.");
    chkTimingShutDown = check(tsTasks, "chkTimingShutDown", "");
    lblShutDown = label(tsTasks, "lblShutDown", "Automatically shut down computer at:");
    dtpShutDown = timePicker(tsTasks, "dtpShutDown");
    // QLabel has no clicked signal, so mouse releases on these two labels are caught in
    // eventFilter.
    for (QLabel *text : {lblTalkClock, lblShutDown})
        text->installEventFilter(this);

    auto *grid = new QGridLayout(tsTasks);
    grid->addWidget(chkTimingPlay, 0, 0, 1, 2);
    grid->addWidget(dtpTimingPlay, 0, 2);
    grid->addWidget(chkTimingRecord, 1, 0, 1, 2);
    grid->addWidget(dtpTimingRecordStart, 1, 2);
    grid->addWidget(lblRecordAnd, 1, 3);
    grid->addWidget(dtpTimingRecordEnd, 1, 4);
    grid->addWidget(chkTalkClock, 2, 0);
    grid->addWidget(lblTalkClock, 2, 1);
    grid->addWidget(cbbTalkClock, 2, 2);
    grid->addWidget(lblTalkClockMinutes, 2, 3);
    grid->addWidget(chkMuteTalkClock, 3, 0, 1, 3);
    grid->addWidget(chkTimingShutDown, 4, 0);
    grid->addWidget(lblShutDown, 4, 1);
    grid->addWidget(dtpShutDown, 4, 2);
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(5, 1);
    pgcOptions->addTab(tsTasks, "Tasks");
}

void TfrmOptions::buildPlayer()
{
    tsPlayer = new QWidget;
    tsPlayer->setObjectName("tsPlayer");
    chkReconnect = check(tsPlayer, "chkReconnect", "Number of retries:");
    seRetryNum = spin(tsPlayer, "seRetryNum", 0, 9999);
    lblRetryDelay = label(tsPlayer, "lblRetryDelay", "Retry delay:");
    seRetrydelay = spin(tsPlayer, "seRetrydelay", 0, 3600);
    chkBuffer = check(tsPlayer, "chkBuffer", "Buffer");
    // The field takes up to 999, but BufferPreferencesFor narrows that when applying, to 60
    // seconds for CustomBufferTime and 300 for BufferedPlayTime.
    seBuffer = spin(tsPlayer, "seBuffer", 0, 999);
    lblBufferSeconds = label(tsPlayer, "lblBufferSeconds", "seconds of content");
    chkProxy = check(tsPlayer, "chkProxy", "Proxy:");
    lblHost = label(tsPlayer, "lblHost", "Address");
    edtHost = new QLineEdit(tsPlayer);
    edtHost->setObjectName("edtHost");
    lblPort = label(tsPlayer, "lblPort", "Port");
    edtPort = new QLineEdit(tsPlayer);
    edtPort->setObjectName("edtPort");
    btnMore = new QPushButton("&More", tsPlayer);
    btnMore->setObjectName("btnMore");

    auto *grid = new QGridLayout(tsPlayer);
    grid->addWidget(chkReconnect, 0, 0);
    grid->addWidget(seRetryNum, 0, 1);
    grid->addWidget(lblRetryDelay, 1, 0);
    grid->addWidget(seRetrydelay, 1, 1);
    grid->addWidget(chkBuffer, 2, 0);
    grid->addWidget(seBuffer, 2, 1);
    grid->addWidget(lblBufferSeconds, 2, 2);
    grid->addWidget(chkProxy, 3, 0);
    grid->addWidget(lblHost, 4, 0, Qt::AlignRight);
    grid->addWidget(edtHost, 4, 1, 1, 2);
    grid->addWidget(lblPort, 5, 0, Qt::AlignRight);
    grid->addWidget(edtPort, 5, 1);
    grid->addWidget(btnMore, 6, 2, Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(7, 1);
    pgcOptions->addTab(tsPlayer, "Player");
}

void TfrmOptions::buildHotkeys()
{
    tsHotkeys = new QWidget;
    tsHotkeys->setObjectName("tsHotkeys");
    lvHotkeys = new QTreeWidget(tsHotkeys);
    lvHotkeys->setObjectName("lvHotkeys");
    lvHotkeys->setHeaderLabels({"Name", "Hotkey"});
    lvHotkeys->setRootIsDecorated(false);
    lvHotkeys->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvHotkeys->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Rows follow the order of DefHotkeys, and the hotkey column starts empty. The caption is
    // passed with its length, so the conversion does not depend on a terminating zero.
    for (const TDefHotkey &hotkey : DefHotkeys)
        new QTreeWidgetItem(lvHotkeys,
                            {QString::fromUtf8(hotkey.Caption.data(), int(hotkey.Caption.size())), ""});
    lvHotkeys->installEventFilter(this);
    auto *hotkeyLabel = label(tsHotkeys, "lblHotkey", "Hotkey:");
    edtHotkey = new QLineEdit(tsHotkeys);
    edtHotkey->setObjectName("edtHotkey");
    // Sends key presses in the field through hotkeyKeyPress before the line edit handles them.
    edtHotkey->installEventFilter(this);
    hotkeyLabel->setBuddy(edtHotkey);
    btnHotkey = new QPushButton("Set", tsHotkeys);
    btnHotkey->setObjectName("btnHotkey");
    chkEnabledHotkeys = check(tsHotkeys, "chkEnabledHotkeys", "Enabled Hotkeys");
    auto *row = new QHBoxLayout;
    row->addWidget(hotkeyLabel);
    row->addWidget(edtHotkey, 1);
    row->addWidget(btnHotkey);
    auto *layout = new QVBoxLayout(tsHotkeys);
    layout->addWidget(lvHotkeys, 1);
    layout->addLayout(row);
    layout->addWidget(chkEnabledHotkeys);
    pgcOptions->addTab(tsHotkeys, "Hotkeys");

    // The current item is null when the list loses its selection row, for instance when emptied;
    // the field then keeps its text.
    connect(lvHotkeys, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            edtHotkey->setText(item->text(1));
    });
    connect(lvHotkeys, &QTreeWidget::itemDoubleClicked, this, [this] {
        edtHotkey->setFocus();
        edtHotkey->end(false);
    });
}

// Widgets with the same handling are found by type, so a new check box, time picker or spin box on
// a page is wired without a change here. Line edits are listed by name, because a search by type
// would also return the hotkey field and the edits inside spin boxes and time pickers.
void TfrmOptions::connectChanges()
{
    for (QCheckBox *box : findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, &TfrmOptions::changed);
    for (QRadioButton *button : {rbMinimize, rbExit})
        connect(button, &QRadioButton::toggled, this, &TfrmOptions::changed);
    for (QTimeEdit *picker : findChildren<QTimeEdit *>())
        connect(picker, &QTimeEdit::timeChanged, this, &TfrmOptions::changed);
    for (QSpinBox *box : findChildren<QSpinBox *>())
        connect(box, &QSpinBox::valueChanged, this, &TfrmOptions::changed);
    connect(cbbTalkClock, &QComboBox::currentIndexChanged, this, &TfrmOptions::changed);
    // textEdited fires for typing but not for setText, so filling these fields from code does not
    // count as a user change.
    for (QLineEdit *edit : {edtHost, edtPort})
        connect(edit, &QLineEdit::textEdited, this, &TfrmOptions::changed);

    connect(cbbProtocol_RP, &QComboBox::currentIndexChanged, this, &TfrmOptions::showRealProtocol);
    connect(cbbProtocol_WMP, &QComboBox::currentIndexChanged, this, &TfrmOptions::showWmpProtocol);
    // clicked, unlike toggled, is not emitted by setChecked, so code that sets these buttons to
    // show a stored choice does not run the handler for a user's choice.
    for (QRadioButton *button : {rbBrowser_RP, rbNo_RP, rbUse_RP, rbAuto_RP})
        connect(button, &QRadioButton::clicked, this, &TfrmOptions::realChoiceClicked);
    for (QRadioButton *button : {rbBrowser_WMP, rbNo_WMP, rbUse_WMP, rbAuto_WMP})
        connect(button, &QRadioButton::clicked, this, &TfrmOptions::wmpChoiceClicked);
    for (QLineEdit *edit : {edtHost_RP, edtPort_RP})
        connect(edit, &QLineEdit::textEdited, this, &TfrmOptions::realFieldEdited);
    for (QLineEdit *edit : {edtHost_WMP, edtPort_WMP})
        connect(edit, &QLineEdit::textEdited, this, &TfrmOptions::wmpFieldEdited);
}

// Also runs for values set during LoadOptions. The enabled states are refreshed either way, but
// only a change outside loading turns Apply on.
void TfrmOptions::changed()
{
    updateEnabled();
    if (!loading_)
        btnApply->setEnabled(true);
}

// Recomputes every dependent control from the current ticks instead of following single changes,
// so it can be called at any time and in any order.
void TfrmOptions::updateEnabled()
{
    dtpTimingPlay->setEnabled(chkTimingPlay->isChecked());
    dtpTimingRecordStart->setEnabled(chkTimingRecord->isChecked());
    dtpTimingRecordEnd->setEnabled(chkTimingRecord->isChecked());
    cbbTalkClock->setEnabled(chkTalkClock->isChecked());
    dtpShutDown->setEnabled(chkTimingShutDown->isChecked());
    seRetryNum->setEnabled(chkReconnect->isChecked());
    seRetrydelay->setEnabled(chkReconnect->isChecked());
    seBuffer->setEnabled(chkBuffer->isChecked());
    // No separate flag holds the mode: while the detailed proxy tabs are visible, the simple proxy
    // fields on the Player page are locked.
    const bool more = pgcOptions->isTabVisible(pgProxyRP);
    chkProxy->setEnabled(!more);
    edtHost->setEnabled(!more && chkProxy->isChecked());
    edtPort->setEnabled(!more && chkProxy->isChecked());
    lvHotkeys->setEnabled(chkEnabledHotkeys->isChecked());
    edtHotkey->setEnabled(chkEnabledHotkeys->isChecked());
    btnHotkey->setEnabled(chkEnabledHotkeys->isChecked());
}

// show() comes first, so a hidden dialog loads its values before the page is picked. If it is
// already visible, no reload happens and pending edits stay. An index that is out of range or
// belongs to a hidden tab leaves the current page as it is.
void TfrmOptions::ShowPage(int page)
{
    show();
    if (page >= 0 && page < pgcOptions->count() && pgcOptions->isTabVisible(page))
        pgcOptions->setCurrentIndex(page);
    raise();
    activateWindow();
}

void TfrmOptions::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Reloading then would throw away edits not yet applied.
    if (!event->spontaneous())
        LoadOptions();
}

// Refills the dialog from the stored proxy settings, the settings store and the host's running
// options, which discards whatever was edited but not applied.
void TfrmOptions::LoadOptions()
{
    // The setters below emit the same signals as user edits; this flag keeps changed() from
    // enabling Apply for them.
    loading_ = true;
    real_ = ReadRealProxySettings();
    wmp_ = ReadWmpProxySettings();
    // A port never stored shows, and is kept, as the port edits' default 80.
    for (std::string *port : {&real_.HTTPProxyPort, &real_.PNAProxyPort, &real_.RTSPProxyPort})
        if (port->empty())
            *port = "80";
    for (TWmpProxy *proxy : {&wmp_.HTTP, &wmp_.MMS, &wmp_.RTSP})
        if (proxy->ProxyPort == 0)
            proxy->ProxyPort = 80;
    platform::SettingsStore store;
    chkAutoRun->setChecked(platform::autostartEnabled(QApplication::applicationName().toStdString()));
    // Stored in milliseconds and shown in whole seconds: 5000 shows as 5, and a missing value as
    // 0.
    seBuffer->setValue(store.readInteger(kWmpPreferencesKey, "CustomBufferTime", 0) / 1000);
    // The stored sense is inverted: 0 means a custom buffer time, so the box is ticked. A missing
    // value reads as 1 and leaves it clear.
    chkBuffer->setChecked(store.readInteger(kWmpPreferencesKey, "UseDefaultBufferTime", 1) == 0);

    cbbProtocol_RP->setCurrentIndex(0);
    cbbProtocol_WMP->setCurrentIndex(0);
    // Called directly because currentIndexChanged is not emitted when the index is already 0, and
    // the proxy pages would otherwise keep showing the values from before the reload.
    showRealProtocol();
    showWmpProtocol();

    const MainSettings s = host_.RunningOptions();
    chkEnabledHotkeys->setChecked(s.EnabledHotkeys);
    chkTrayClickTree->setChecked(s.TrayClickTree);
    chkShowHint->setChecked(s.ShowHint);
    chkEnableSound->setChecked(s.EnableSound);
    chkEnabledAnimate->setChecked(s.EnabledAnimate);
    chkTrayIconVisible->setChecked(s.TrayIconVisible);
    chkTimingShutDown->setChecked(s.TimingShutDown);
    dtpShutDown->setTime(timeOfDay(s.ShutDownTime));
    chkShowVideoForm->setChecked(s.VideoFormVisible);
    chkAutoUpdate->setChecked(s.AutoUpdate);
    chkReconnect->setChecked(s.Reconnection.Reconnect);
    seRetryNum->setValue(s.Reconnection.RetryNum);
    seRetrydelay->setValue(s.Reconnection.RetryDelay);
    chkAutoHide->setChecked(s.AutoHide);
    chkAutoPlay->setChecked(s.AutoPlay);
    chkTimingPlay->setChecked(s.TimingPlay);
    dtpTimingPlay->setTime(timeOfDay(s.TimingPlayTime));
    chkTimingRecord->setChecked(s.TimingRecord);
    dtpTimingRecordStart->setTime(timeOfDay(s.TimingRecordStartTime));
    dtpTimingRecordEnd->setTime(timeOfDay(s.TimingRecordEndTime));
    chkTalkClock->setChecked(s.AutoTalkClock);
    // An interval that is not in the list makes findText return -1, which leaves the box blank.
    // With 45 stored, for example, the text is empty, and the next Apply writes 60.
    cbbTalkClock->setCurrentIndex(cbbTalkClock->findText(QString::number(s.TalkClockInterval)));
    chkMuteTalkClock->setChecked(s.MuteTalkClock);
    (s.CloseToTray ? rbMinimize : rbExit)->setChecked(true);
    loadHotkeyTexts(s);
    loadSimpleProxy();
    // Needed even though changed() calls it, since a box set to the state it already had emits no
    // signal.
    updateEnabled();
    loading_ = false;
    btnApply->setEnabled(false);
}

void TfrmOptions::btnApplyClick()
{
    btnApply->setEnabled(false);
    applyProxies();
    const std::string title = QApplication::applicationName().toStdString();
    // The name must be the one LoadOptions passes to autostartEnabled, or the box would not
    // reflect the entry written here. The call is made for both states, so clearing the box is
    // passed on too.
    platform::setAutostart(title, GetExePath(), chkAutoRun->isChecked());

    // Uses the displayed text, not the value. The spin box has no prefix or suffix, so the text is
    // plain digits; adding a suffix would make parseDecimal fail and the fallback times would be
    // written instead.
    TBufferPreferences buffer = BufferPreferencesFor(chkBuffer->isChecked(), seBuffer->text().toStdString());
    platform::SettingsStore store;
    store.writeInteger(kWmpPreferencesKey, "CustomBufferTime", buffer.CustomBufferTime);
    store.writeInteger(kWmpPreferencesKey, "UseDefaultBufferTime", buffer.UseDefaultBufferTime);
    store.writeString(kRealPreferencesKey, "BufferedPlayTime", buffer.BufferedPlayTime);

    // Starts from the running options, so that fields without a control in this dialog keep their
    // present values when the whole set is handed back.
    MainSettings s = host_.RunningOptions();
    // The edited table goes in first, so that re-registering takes it at once.
    readHotkeyTexts(s);
    s.EnabledHotkeys = chkEnabledHotkeys->isChecked();
    s.ShowHint = chkShowHint->isChecked();
    s.EnableSound = chkEnableSound->isChecked();
    s.VideoFormVisible = chkShowVideoForm->isChecked();
    s.TrayIconVisible = chkTrayIconVisible->isChecked();
    s.EnabledAnimate = chkEnabledAnimate->isChecked();
    s.TrayClickTree = chkTrayClickTree->isChecked();
    s.AutoUpdate = chkAutoUpdate->isChecked();
    s.Reconnection.Reconnect = chkReconnect->isChecked();
    s.Reconnection.RetryNum = seRetryNum->value();
    s.Reconnection.RetryDelay = seRetrydelay->value();
    s.AutoPlay = chkAutoPlay->isChecked();
    s.AutoHide = chkAutoHide->isChecked();
    s.TimingShutDown = chkTimingShutDown->isChecked();
    s.ShutDownTime = pickerTime(dtpShutDown);
    s.TimingPlay = chkTimingPlay->isChecked();
    s.TimingPlayTime = pickerTime(dtpTimingPlay);
    s.TimingRecord = chkTimingRecord->isChecked();
    s.TimingRecordStartTime = pickerTime(dtpTimingRecordStart);
    s.TimingRecordEndTime = pickerTime(dtpTimingRecordEnd);
    s.AutoTalkClock = chkTalkClock->isChecked();
    s.TalkClockInterval = parseDecimal(cbbTalkClock->currentText().toStdString()).value_or(60);
    s.MuteTalkClock = chkMuteTalkClock->isChecked();
    s.CloseToTray = rbMinimize->isChecked();
    host_.ApplyOptions(s);
    // Comes after ApplyOptions, so the host already has the new clock settings. It runs on each
    // Apply while the box is ticked, not just when the tick is new.
    if (chkTalkClock->isChecked())
        host_.TalkingClockSoundsReady();
}

// Applies even if nothing was changed and the Apply button is disabled.
void TfrmOptions::btnOkClick()
{
    btnApplyClick();
    close();
}

// Nothing has to be undone: edits live in the controls until Apply, and the next show reloads
// them. Values already applied stay in force.
void TfrmOptions::btnCancelClick()
{
    close();
}

// Shows or hides both proxy pages together and swaps the button text to match: string 93 once they
// are visible, 94 once they are hidden. updateEnabled must come last because it reads the new tab
// visibility.
void TfrmOptions::btnMoreClick()
{
    const bool more = !pgcOptions->isTabVisible(pgProxyRP);
    pgcOptions->setTabVisible(pgProxyRP, more);
    pgcOptions->setTabVisible(pgProxyWMP, more);
    btnMore->setText(QString::fromStdString(LangStrings(more ? 93 : 94)));
    updateEnabled();
}

// Handles the events its widgets have no signal for. Returning true stops the event there; a label
// click is still passed on after toggling its box.
bool TfrmOptions::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == lblTalkClock || watched == lblShutDown) && event->type() == QEvent::MouseButtonRelease) {
        QCheckBox *box = watched == lblTalkClock ? chkTalkClock : chkTimingShutDown;
        // setChecked emits toggled, so a click on the label reaches changed() just like a click on
        // the box itself.
        box->setChecked(!box->isChecked());
    } else if (watched == edtHotkey && event->type() == QEvent::KeyPress) {
        // The result decides whether the line edit sees the key: true swallows it, false lets it
        // be handled as normal typing.
        return hotkeyKeyPress(static_cast<QKeyEvent *>(event));
    } else if (watched == edtHotkey && event->type() == QEvent::KeyRelease) {
        hotkeyKeyRelease();
        return true;
    } else if (watched == lvHotkeys && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key and Key_Enter the one on the keypad. Either moves to the
        // hotkey field with the cursor at the end and nothing selected, as a double click on a row
        // does.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            edtHotkey->setFocus();
            edtHotkey->end(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ferlio
