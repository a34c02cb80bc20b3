/*
 * Builds the main window and its helpers, fills them from the settings, and takes them down again.
 * The constructor runs in a fixed order: skin and language, then the widgets, the host adapters,
 * the windows that use those adapters, the tray and the timer, and last LoadSettings, which starts
 * the main timer. While the program runs, the live state sits in the windows and the playback
 * controller; SaveSettings gathers it back into settings_ before writing. ShutdownApplication does
 * the orderly stop once, whoever asks for it, and the destructor then releases the objects in an
 * order their mutual references demand.
 */
#include "mainwindow/main_window.h"

#include "channels/playlist_window.h"
#include "channels/radio_table.h"
#include "foundation/app_paths.h"
#include "foundation/controls/digits_panel.h"
#include "foundation/controls/drop_url_files_target.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/language_file.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "foundation/skin.h"
#include "foundation/threads_manager.h"
#include "foundation/translate_form.h"
#include "mainwindow/bulletin_window.h"
#include "mainwindow/info_bar.h"
#include "mainwindow/main_hosts.h"
#include "mainwindow/main_timer_host.h"
#include "platform/audio/pulse_audio_system.h"
#include "platform/hotkeys/global_hotkeys.h"
#include "platform/ini/ini_file.h"
#include "recording/recorder_window.h"
#include "update/update_job_ids.h"
#include "update/update_thread.h"
#include "video/ferlio_video.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <ctime>

namespace ferlio {

namespace {

// Hints show after 300 ms and stay 20 s.
class HintDelayStyle : public QProxyStyle {
public:
    // Both values are in milliseconds; other hints fall through to the base style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 300;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 20000;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A plain function, since the manager takes a function pointer and user data. The user data is the
// window passed to SetCallback, which the destructor withdraws before anything else.
void threadNotifyCallback(void *userData, TJobThread *thread, std::uint8_t jobId, TUpdateFileRec &info,
                          std::uint8_t status)
{
    static_cast<TfrmMain *>(userData)->ThreadNotify(thread, jobId, info, status);
}

} // namespace

TfrmMain::TfrmMain(const MainWindowOptions &options)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window), options_(options)
{
    setObjectName("frmMain");
    setWindowTitle("Ferlio");
    // A hidden main window must not end the program when another window closes. closeEvent
    // therefore has to call quit itself.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The face's hints follow the pointer while no button is held, also while another program
    // has the focus.
    setMouseTracking(true);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    // 7. Hint delays, before any child widget exists: a style set later re-polishes every widget.
    if (!dynamic_cast<HintDelayStyle *>(QApplication::style()))
        QApplication::setStyle(new HintDelayStyle);
    // 1. First start: the user's settings begin as the shipped ones.
    CopyUserIniOnFirstStart(GetIniFile(), GetUserIniFile());
    // 5. Skin bitmaps. The skin is read on a worker while the window is built.
    if (!SharedSkin())
        CreateSkinBitmaps();
    readSkinAhead();
    // 2. Language.
    ChooseCurLanguage();
    // Loaded before buildForm and TranslateForm, which need the texts of the chosen language.
    LoadLanguageStrings();
    buildForm();
    TranslateForm(this);
    // 4. The application's title is the main window's translated caption.
    QGuiApplication::setApplicationDisplayName(windowTitle());
    // The drop target.
    dropURLFiles->Register(this);
    // 6. The playlist window, owned here, and the video window without owner.
    playlistHost_ = std::make_unique<MainPlaylistHost>(*this);
    planHost_ = std::make_unique<MainPlanHost>(*this);
    optionsHost_ = std::make_unique<MainOptionsHost>(*this);
    recorderHost_ = std::make_unique<MainRecorderHost>(*this);
    videoHost_ = std::make_unique<MainVideoHost>(*this);
    // Made after its host, to which it holds a reference. It is a child of this window for
    // ownership, and the Window flag below still makes it a top-level window of its own.
    playList_ = new TfrmPlayList(*playlistHost_, this);
    playList_->setWindowFlag(Qt::Window);
    // Made before the video window, which takes a reference to it.
    playback_ = std::make_unique<TPlayback>(*videoHost_);
    video_ = std::make_unique<TfrmFerlioVideo>(*videoHost_, *playback_);
    if (options_.useGlobalHotkeys) {
        hotkeys_ = new platform::GlobalHotkeys(this);
        connect(hotkeys_, &platform::GlobalHotkeys::activated, this,
                [this](int, int modifiers, int virtualKey) { HotkeyPressed(modifiers, virtualKey); });
    }
    buildTray();
    // 9. Update results come back here.
    ThreadsManager().SetCallback(&threadNotifyCallback, this);
    if (options_.startUpdates)
        InstallUpdateJobFactory(ThreadsManager());
    // The info bar's callbacks made in buildForm use timer_, which is null until this call, so
    // none of them may run earlier.
    setUpTimer();
    setUpUpgrade();
    // 10.
    LoadSettings();
}

TfrmMain::~TfrmMain()
{
    // Comes first, so that no job result is delivered to a window that is half destroyed.
    ThreadsManager().SetCallback(nullptr, nullptr);
    // The playback controller and the video window call back into this window: they go first.
    playback_.reset();
    video_.reset();
    // The recorder uses the audio system, a member that goes before the children.
    delete recorder_;
    recorder_ = nullptr;
    // Deleted by hand while its host still exists. Left to Qt, it would go with the child widgets,
    // after the host adapters have been destroyed as members.
    delete playList_;
    playList_ = nullptr;
    // Freed after the playlist and video windows are gone.
    FreeSkinBitmaps();
}

void TfrmMain::buildForm()
{
    auto makeLabel = [this](const char *name) {
        auto *label = new TScrollLabel(this);
        label->setObjectName(name);
        return label;
    };
    slblRadioName = makeLabel("slblRadioName");
    slblState = makeLabel("slblState");
    slblSpeed = makeLabel("slblSpeed");
    slblElapsed = makeLabel("slblElapsed");
    slblClock = makeLabel("slblClock");
    slblVolume = makeLabel("slblVolume");
    slblVolume->hide();
    // Events of this label, and of the clock digits below, pass through the window's own
    // eventFilter first.
    slblRadioName->installEventFilter(this);
    dpClock = new TDigitsPanel(this);
    dpClock->setObjectName("dpClock");
    dpClock->installEventFilter(this);
    dpElapsed = new TDigitsPanel(this);
    dpElapsed->setObjectName("dpElapsed");
    // Captions and object names count from 1 and the array from 0: index 0 holds lblNum1 with the
    // caption "1".
    for (int i = 0; i < 10; ++i) {
        auto *label = new QLabel(QString::number(i + 1), this);
        label->setObjectName(QString("lblNum%1").arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        // The face handles the press; the label only shows the number.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        lblNum[i].label = label;
    }
    // The main timer keeps the bar's list and countdowns.
    infoBar_ =
        new TInfoBar(*this, {[this] { return timer_->Info.Field(timer_->Info.InfoCurrent); },
                             [this] { timer_->InfoPageLoaded(); }, [this] { timer_->InfoNavigateError(); },
                             [this] { timer_->State.InfoBarCountdown = 2; }});
    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");
    // Stays hidden until ShowUpgradeLabel has a version to offer.
    lblVersion->hide();

    tmrCheck = new QTimer(this);
    tmrCheck->setObjectName("tmrCheck");
    // Sets the interval without starting the timer; LoadSettings starts it once there is something
    // to tick for.
    tmrCheck->setInterval(1000);
    connect(tmrCheck, &QTimer::timeout, this, &TfrmMain::tmrCheckTimer);
    tmrDelay = new QTimer(this);
    tmrDelay->setInterval(100);
    connect(tmrDelay, &QTimer::timeout, this, &TfrmMain::tmrDelayTimer);
    tmrTrayAnimate = new QTimer(this);
    tmrTrayAnimate->setInterval(200);
    dropURLFiles = new TDropURLFilesTarget(this);
    // The target's fields are copied into standard strings at the time of the drop, so the handler
    // works on its own copies.
    dropURLFiles->OnDrop = [this](TDropTarget *, DropKeyState, QPoint, unsigned) {
        std::vector<std::string> files;
        for (const QString &f : dropURLFiles->Files)
            files.push_back(f.toStdString());
        DropURLFiles(dropURLFiles->URL.toStdString(), dropURLFiles->Title.toStdString(), files);
    };
    buildMainMenu();
}

void TfrmMain::LoadSettings()
{
    platform::IniFile ferlioIni(GetIniFile());
    platform::IniFile userIni(GetUserIniFile());
    // Runs before the settings are read below, so that merged keys are already in the user's file
    // object.
    MergeUpdateKeys(ferlioIni, userIni, CurLanguage());
    // Said once, over the window that is about to show.
    for (const std::string &fault : SettingsFaults(userIni, GetAppPath(), GetDataPath()))
        QTimer::singleShot(0, this, [this, fault] { ShowInfo(fault, this); });
    settings_ = LoadMainSettings(userIni);
    settings_.CurLng = CurLanguage();

    playback_->SelectChannel(settings_.CurPlayID);
    // A saved location counts only when no channel was selected. With CurPlayID 12 and a saved
    // location, channel 12 is selected and the location is left alone.
    if (settings_.CurPlayID == 0 && !settings_.CurUserUrl.empty())
        playback_->SetUrlText(settings_.CurUserUrl);
    TVideoSettings videoSettings;
    videoSettings.EnableSound = settings_.EnableSound;
    // The file can hold any number: a volume of 130 becomes 100, and a balance of -150 becomes
    // -100.
    videoSettings.Volume = std::clamp(settings_.Volume, 0, 100);
    videoSettings.Balance = std::clamp(settings_.Balance, -100, 100);
    playback_->ApplySettings(videoSettings);
    Command(MainCommand::AlwaysOnTop).setChecked(settings_.AlwaysOnTop);
    SetEnabledAnimate(settings_.EnabledAnimate);
    SetTrayIconVisible(settings_.TrayIconVisible);

    // Applied before placeWindows, which uses the window's size and the skin's alignment. The
    // result also decides whether ShowAtStart shows the window at all.
    skinLoaded_ = ApplySkin(settings_.SkinName);
    placeWindows();
    playList_->SetClickMode(settings_.ClickMode);

    for (const std::string &fault : CheckChannelTables())
        QTimer::singleShot(0, this, [this, fault] { ShowInfo(fault, this); });
    // Fewer than two nodes means there is no usable channel tree yet, so the channel data job is
    // started at once with force.
    if (playList_->LoadTree(settings_.RootNodeIndex, settings_.SelectNodeIndex) < 2)
        ThreadsManager().StartUpdate(kChannelDataJob, true);
    playList_->LoadMusicList(settings_.SelectItemIndex);
    if (settings_.EnabledHotkeys)
        RegisterHotkeys();
    playList_->SetTreeVisible(settings_.TreeVisible);
    SetNumberPage(1);
    // Started last, so that the first tick finds the settings, the channel tree and the playback
    // ready.
    tmrCheck->start(1000);
}

void TfrmMain::placeWindows()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The fixed rectangle stands in when no screen is reported.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Until the user has placed it, the playlist window goes where the skin puts it.
    const bool playListPlaced = settings_.PlayListLeft && settings_.PlayListTop;
    // Fills the positions and sizes that are still unset, which makes the dereferences below
    // valid. It also hides whether the user had placed the playlist window, so that was noted
    // beforehand.
    ResolveWindowDefaults(settings_, {work.x(), work.y(), work.width(), work.height(), width(), height()});
    move(*settings_.MainLeft, *settings_.MainTop);
    // Width and height are raised to at least 1, since a saved size may be zero or negative.
    playList_->setGeometry(*settings_.PlayListLeft, *settings_.PlayListTop,
                           std::max(1, *settings_.PlayListWidth), std::max(1, *settings_.PlayListHeight));
    if (!playListPlaced)
        alignPlayList();
    bringOnScreen(this);
    bringOnScreen(playList_);
}

void TfrmMain::bringOnScreen(QWidget *window)
{
    // A place left from a screen that is gone: back to the primary screen's work area.
    const QRect frame = window->geometry();
    for (const QScreen *screen : QGuiApplication::screens()) {
        // The frame is shrunk by 8 pixels on each side, so a mere sliver does not count as
        // visible. With the work area starting at 0, a window at x = -300 that is 305 wide shrinks
        // to end at -4 and is moved; one 320 wide ends at 11 and stays.
        if (screen->availableGeometry().intersects(frame.adjusted(8, 8, -8, -8)))
            return;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // A window larger than the work area is cut to it and then centred. On 1920 by 1040, a window
    // of 2000 by 900 becomes 1920 by 900, offset by 0 and 70.
    QSize size = frame.size().boundedTo(work.size());
    window->setGeometry(
        QRect(work.topLeft() + QPoint((work.width() - size.width()) / 2, (work.height() - size.height()) / 2),
              size));
    WriteLog(window->objectName().toStdString() + ": off every screen, placed back on the primary screen");
}

void TfrmMain::ShowAtStart()
{
    // Without a skin the window has no face to show, so it starts hidden just as with AutoHide.
    if (!skinLoaded_ || settings_.AutoHide) {
        playList_->hide();
        // The Show and Hide items are kept opposite. MainWindowShown reads the Hide item, so a
        // wrong pair here would misreport the window's state to the hosts.
        Command(MainCommand::Show).setVisible(true);
        Command(MainCommand::Hide).setVisible(false);
        return;
    }
    show();
    if (settings_.PlayListVisible)
        playList_->show();
    Command(MainCommand::Show).setVisible(false);
    Command(MainCommand::Hide).setVisible(true);
}

void TfrmMain::SaveSettings()
{
    // A failure is logged and goes no further, so that a shut-down in progress can continue. The
    // file is written last; if gathering the values fails, this call writes nothing.
    try {
        playList_->GetPlayingPosition(settings_.RootNodeIndex, settings_.SelectNodeIndex);
        settings_.SelectItemIndex = playList_->MusicIndex();
        settings_.MainLeft = x();
        settings_.MainTop = y();
        const QRect list = playList_->geometry();
        settings_.PlayListLeft = list.x();
        settings_.PlayListTop = list.y();
        settings_.PlayListWidth = list.width();
        settings_.PlayListHeight = list.height();
        // Hidden to the tray, the playlist window keeps what it will be when shown again.
        if (isVisible())
            settings_.PlayListVisible = playList_->isVisible();
        settings_.TreeVisible = playList_->IsTreeVisible();
        settings_.ClickMode = playList_->GetClickMode();
        // Channel, location, volume and balance are taken from the playback controller, which
        // holds the current values while the program runs.
        settings_.CurPlayID = playback_->State().ChannelID;
        settings_.CurUserUrl = playback_->GetCurUrlText();
        settings_.Volume = playback_->GetVolume();
        settings_.Balance = playback_->GetBalance();
        settings_.AlwaysOnTop = Command(MainCommand::AlwaysOnTop).isChecked();
        settings_.CurLng = CurLanguage();
        platform::IniFile userIni(GetUserIniFile());
        SaveMainSettings(userIni, settings_);
    } catch (const std::exception &e) {
        LogException("TfrmMain.SaveSettings", e);
    }
}

void TfrmMain::SaveAll()
{
    playList_->SaveMusicList();
    playList_->SaveTree();
    SaveSettings();
}

void TfrmMain::ShutdownApplication()
{
    // The close event, the timed shut-down and the upgrade all lead here. The flag is set before
    // the work begins, so a second call, even one made from within the first, returns at once.
    if (shutDown_)
        return;
    shutDown_ = true;
    playback_->StopPlay();
    video_->close();
    // Stopped early, so that no tick starts playback, a recording or an update during the rest of
    // the shut-down.
    tmrCheck->stop();
    UnregisterHotkeys();
    dropURLFiles->Unregister();
    StopRecord();
    playList_->Tools().StopTester();
    playlistHost_->CancelTools();
    // Must come before the windows are hidden: SaveSettings records the playlist window's
    // visibility only while the main window is visible, and after the hiding below that state
    // would be lost.
    SaveAll();
    if (tiTray) {
        // Cuts the click handler and takes the menu off the icon, so that the tray cannot bring
        // back a window that is shutting down.
        tiTray->disconnect(this);
        tiTray->setContextMenu(nullptr);
        tiTray->hide();
    }
    CloseBulletinWindow();
    playList_->hide();
    hide();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    try {
        ShutdownApplication();
    } catch (const std::exception &e) {
        // An error in the shut-down is logged, and the program still accepts the close and quits.
        LogException("TfrmMain.FormClose", e);
    }
    event->accept();
    QCoreApplication::quit();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Changing window flags hides and shows the window again, so it is put off until this event is
    // done. The test of the present flag ends the cycle: the show that follows finds the hint set
    // and schedules nothing.
    if (Command(MainCommand::AlwaysOnTop).isChecked() && !(windowFlags() & Qt::WindowStaysOnTopHint))
        QTimer::singleShot(0, this, [this] { SetAlwaysOnTop(true); });
}

void TfrmMain::ShowAndRaise()
{
    // The Show command runs first, since raising and activating a hidden window would have no
    // effect.
    nShowClick();
    raise();
    activateWindow();
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must equal Ctrl exactly, so Ctrl+Shift with a key goes to the base class. So
    // does a Ctrl combination that CtrlKeyPressed does not take.
    if (event->modifiers() == Qt::ControlModifier &&
        CtrlKeyPressed(VirtualKeyOfQtKey(event->key(), event->modifiers() & Qt::KeypadModifier)))
        return;
    QWidget::keyPressEvent(event);
}

} // namespace ferlio
