#pragma once

// TfrmMain: the program's main window and the owner of the user's settings while it runs. A
// borderless window whose face is the skin; it owns the playlist window, the video window and the
// secondary windows (each made on first use), registers the global hotkeys and the tray icon, and
// runs the 1000 ms main timer. Its work is split by concern: start-up and shut-down in
// main_window.cpp, the face in main_face.cpp, its buttons in main_face_buttons.cpp and its text
// displays in main_displays.cpp, commands in main_commands.cpp, menus in main_menus.cpp, hotkeys
// in main_hotkeys.cpp, the tray in main_tray.cpp, the main timer and the update results in
// main_timer_window.cpp, the talking clock in main_talking_clock.cpp and the upgrade in
// main_upgrade.cpp; the info bar is a TInfoBar (info_bar.h). Its commands are QActions named by
// MainCommand (main_command.h): the skin buttons, the hotkeys and the tray trigger them as the menu
// does. The host adapters (main_*_host.h) and the face's button table are friends: what only they
// call is private. Main thread only.

#include "foundation/job_thread.h"
#include "foundation/play_indicator.h"
#include "mainwindow/main_command.h"
#include "mainwindow/main_hotkeys.h"
#include "mainwindow/main_settings.h"
#include "mainwindow/skin_button.h"

#include <QAction>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace platform {
class AudioSystem;
class GlobalHotkeys;
} // namespace platform

namespace ferlio {

class TDigitsPanel;
class TDropURLFilesTarget;
class TfrmFerlioVideo;
class TPlayback;
class TfrmFileInfo;
class TfrmPlayList;
class TfrmRecorder;
class TfrmTask;
class TInfoBar;
class TScrollLabel;
class MainPlaylistHost;
class MainOptionsHost;
class MainPlanHost;
class TfrmAdjustTime;
class TfrmOptions;
class MainRecorderHost;
class MainVideoHost;
class MainTimerHost;
class TMainTimer;
class TProgramClock;
class TTalkingClock;
class TTimedShutDown;
class TUpdateResults;
struct SkinData;

// What a test or the benchmark changes about the start.
struct MainWindowOptions {
    // The tray icon is made only where a system tray exists.
    bool useTray = true;
    // Register the global hotkeys with the X server.
    bool useGlobalHotkeys = true;
    // Update jobs may start (tests keep them off: they would reach for the update servers).
    bool startUpdates = true;
    // The clock of the main timer, the plan tasks and the talking clock; null: the system's.
    const TProgramClock *clock = nullptr;
};

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // FormCreate: builds the program and reads User.ini (LoadSettings).
    explicit TfrmMain(const MainWindowOptions &options = {});
    // FormDestroy.
    ~TfrmMain() override;

    // --- what it owns: the user's settings, the playlist and video windows, the playback
    MainSettings &Settings() { return settings_; }
    TfrmPlayList &PlayList() { return *playList_; }
    TfrmFerlioVideo &Video() { return *video_; }
    TPlayback &Playback() { return *playback_; }

    // --- start-up and shut-down
    bool SkinLoaded() const { return skinLoaded_; }
    // Shows the main window, and the playlist window when it was visible, unless AutoHide is on or
    // no skin loaded.
    void ShowAtStart();
    // The music list, the tree and User.ini, as at Exit; the desktop session's commit request asks
    // for it while the program goes on.
    void SaveAll();
    void ShutdownApplication();

    // --- commands: each a QAction, bound once; the menu, the face, the hotkeys and the tray trigger them.
    QAction &Command(MainCommand command) const;
    void ShowOptions(int page);
    // A dropped location (with its title) or files.
    void DropURLFiles(const std::string &url, const std::string &title,
                      const std::vector<std::string> &files);

    // --- menus
    void RebuildMainMenu();
    void ChooseSkin(const std::string &name);
    void ChooseLanguage(const std::string &code);

    // --- hotkeys: unregisters all, then registers all again when on (the options dialog calls it);
    // the global hotkey with this combination.
    void SetEnabledHotkeys(bool on);
    void HotkeyPressed(int modifiers, int virtualKey);

    // --- the main timer's tick and the update jobs' results
    void tmrCheckTimer();
    void ThreadNotify(TJobThread *thread, std::uint8_t jobId, TUpdateFileRec &info, std::uint8_t status);

    // --- replaceable so that tests need no modal box: the upgrade question and the detached start,
    // the open-location dialog (true on OK with its text and code), the folder chooser, the
    // data-update window.
    std::function<bool(const std::string &text)> AskUpgrade;
    std::function<bool(const std::string &program, const std::vector<std::string> &args)> StartProgram;
    std::function<bool(std::string &url, char &code)> ExecOpenUrl;
    std::function<std::string(const std::string &title, const std::string &start)> ChooseFolder;
    std::function<bool(std::string &url)> ExecUpdateDataDialog;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // The commands (main_commands.cpp), bound to their actions in main_menus.cpp.
    void nPlayClick();
    void nStopClick();
    void nPauseClick();
    void nNextClick();
    void nPreviewClick();
    void nMuteClick();
    void nIncVolClick();
    void nDecVolClick();
    void nOpenFilesClick();
    void nOpenDirClick();
    void nOpenUrlClick();
    void nSwitchModeClick();
    void nShowTreeClick();
    void nRecorderClick();
    void nTaskClick();
    void nAlwaysOnTopClick();
    void nProxyClick();
    void nOptionsClick();
    void nSubmitRadioClick();
    void nReportQuestionClick();
    void nUpdateDataClick();
    void nUpdateBinClick();
    void nTalkingClockClick();
    void nAutoTalkingClockClick();
    void nAdjustTimeClick();
    void nAutoShutDownClick();
    void nHelpClick();
    void nSponsorUsClick();
    void nQavuClick();
    void nAboutClick();
    void nHideAllClick();
    void nHideClick();
    void nShowClick();
    void nExitClick();
    void PlayNumberButton(int index);
    void PageUp();
    void PageDown();
    void ToggleRecord();
    void CloseButtonClick();
    // At the pointer.
    void PopupMainMenu();
    void PopupTreeMenu();

private:
    // The tests' reader of what nothing the window shows or does tells (tests/main_window_access.h).
    friend struct TfrmMainTestAccess;

    // What only the window's own adapters of the host interfaces (main_*_host.h) and its face's
    // button table (main_face_buttons.cpp) call.
    friend class MainOptionsHost;
    friend class MainPlanHost;
    friend class MainPlaylistHost;
    friend class MainRecorderHost;
    friend class MainTimerHost;
    friend class MainVideoHost;
    friend struct FaceButtonActions;
    const TProgramClock &Clock() const;
    TMainTimer &MainTimer() { return *timer_; }
    TInfoBar &InfoBar() { return *infoBar_; }
    // The recorder, task and file-information windows once made; null before.
    TfrmRecorder *Recorder() const { return recorder_; }
    TfrmTask *TaskWindow() const { return task_; }
    TfrmFileInfo *FileInfoWindow() const { return fileInfo_; }
    bool IsRecording() const;
    // The file-information window for a file (made on first use).
    void ShowFileInfo(const std::string &fileName);
    // The modal data-update window; true on OK with its location in url.
    bool ExecUpdateData(std::string &url);
    // Shown, raised and activated; a later start of the program asks for it.
    void ShowAndRaise();
    // Its Hide menu item is visible: false while hidden to the tray or minimised.
    bool MainWindowShown() const;
    // A play kind is kept for the play spot; every kind repaints the face.
    void DrawPlayState(TPlayIndicator kind);
    void SetProgressPosition(double fraction);
    void SetTrayAnimate(bool on);
    void SetTrayAnimateInterval(int ms);
    void SetTrayHint(const QString &hint);
    // The displays of the face, as the timer and the playback fill them.
    void ShowState(const std::string &text);
    void ShowSpeed(const std::string &text);
    void ShowRadioName(const std::string &title, const std::string &hint);
    void ShowElapsedDigits(const std::string &text);
    // The digits and the label.
    void ShowElapsed(const std::string &text);
    void SetEnabledAnimate(bool on);
    void SetTrayIconVisible(bool on);
    void PlaceVolumeSlide();
    // The number buttons' channels, from User.ini [Channel] or else the tree.
    void LoadChannelButtons();
    void StartRecord(const std::string &fileName = {});
    void StopRecord();
    bool CtrlKeyPressed(int virtualKey);
    void DoTimedShutDown();
    void SayTime();
    // True when the current language's "0.wav" is there; otherwise starts the sound package job.
    bool TalkingClockSoundsReady();
    void StartUpgrade(bool forced);
    void ShowUpgradeLabel();
    void ShowTrayBalloon(const std::string &text);
    // The tray icon is there, wanted and shown.
    bool TrayIconShown() const;
    void ShowClock(const std::string &text);

    void LoadSettings();
    void SaveSettings();
    void RegisterHotkeys();
    void UnregisterHotkeys();
    // Begins reading the skin the settings name, for ApplySkin to take.
    void readSkinAhead();
    bool ApplySkin(const std::string &name);
    void SetAlwaysOnTop(bool on);
    void PlaceBalanceSlide();
    void SkinButtonClick(SkinButton button);
    // The press, move and release of the face, in window coordinates.
    void FacePress(QPoint point);
    void FaceMove(QPoint point, bool buttonHeld);
    void FaceRelease(QPoint point);
    void SetNumberPage(int first);
    void lblVersionClick();

    // Components; menu items and labels are named as in the language files.
    TScrollLabel *slblRadioName, *slblState, *slblSpeed, *slblElapsed, *slblClock, *slblVolume;
    TDigitsPanel *dpClock, *dpElapsed;
    QLabel *lblVersion;
    QMenu *pmMainMenu, *pmTreeMenu, *nSkin, *nLanguage;
    std::array<QAction *, kMainCommandCount> commands_ {};
    QSystemTrayIcon *tiTray = nullptr;
    QTimer *tmrCheck, *tmrDelay, *tmrTrayAnimate;
    TDropURLFilesTarget *dropURLFiles;

    // lblNum1..10: caption shown, bound channel id (Tag), channel name (Hint).
    struct NumberButton {
        QLabel *label = nullptr;
        int tag = 0;
        QString hint;
    };
    std::array<NumberButton, 10> lblNum;
    // Hide All hid the windows and the tray icon.
    bool hiddenAll_ = false;
    // The number shown on the first number button.
    int numberPageFirst_ = 1;
    // A middle click on the tray icon waits for a double click.
    bool trayClickPending_ = false;
    // The window's hint for the pointer at the last move.
    QString faceHint_;

    void buildForm();
    void buildMainMenu();
    QAction *addMenuItem(QMenu *menu, MainCommand command, const char *name, const QString &caption,
                         void (TfrmMain::*slot)());
    // Makes action the command's and connects it to its handler.
    template <typename Handler> QAction *bindCommand(MainCommand command, QAction *action, Handler handler)
    {
        connect(action, &QAction::triggered, this, handler);
        commands_[static_cast<int>(command)] = action;
        return action;
    }
    void buildTray();
    void tmrDelayTimer();
    void trayActivated(int reason);
    void trayMiddleClick();
    void placeWindows();
    void bringOnScreen(QWidget *window);

    // Face helpers (main_face.cpp).
    const SkinData &skin() const;
    QRect buttonRect(SkinButton button) const;
    std::optional<SkinButton> buttonAt(QPoint point) const;
    QRect addFaceRect(const char *name) const;
    // The add-on face's picture (up or pressed) while the button's state is on; null otherwise.
    const char *buttonImage(SkinButton button, bool pressed);
    QString buttonHint(SkinButton button);
    void paintBars(class QPainter &painter);
    void paintThumb(class QPainter &painter, int which);
    void startSlider(int which, QPoint point);
    void dragSlider(QPoint point);
    void endSlider();
    double sliderFraction(int which) const;
    void placeThumb(int which, double fraction);
    void applySliderValue(int which, bool finalValue);
    void showVolumeText(int volume);
    void moveWithPlayList(QPoint delta);
    bool playListDocked() const;
    void stepVolume(int sign);
    void placeVersionLabel();
    void applyLoadedSkin();
    // Puts the playlist window where the skin's PlayListFormAlign says, against this window.
    void alignPlayList();
    void setUpTimer();
    void setUpUpgrade();

    MainWindowOptions options_;
    MainSettings settings_;
    bool skinLoaded_ = false;
    TPlayIndicator playState_ = piStopped;
    bool enabledAnimate_ = false;
    bool trayAnimate_ = false;
    int trayFrame_ = 0;
    bool mouseDown_ = false;
    std::optional<SkinButton> pressed_;
    bool moving_ = false;
    bool movingDocked_ = false;
    QPoint pressPoint_;
    // 0 volume, 1 balance, 2 progress; -1 none.
    int draggingSlider_ = -1;
    QPoint dragOffset_;
    std::array<QRect, 3> thumbs_;
    QImage addFaceMasked_;
    bool volumeStepped_ = false;
    std::array<int, kHotkeyCount> hotkeyIds_ {};

    std::unique_ptr<MainVideoHost> videoHost_;
    std::unique_ptr<MainPlaylistHost> playlistHost_;
    std::unique_ptr<MainPlanHost> planHost_;
    std::unique_ptr<MainOptionsHost> optionsHost_;
    std::unique_ptr<MainRecorderHost> recorderHost_;
    std::unique_ptr<platform::AudioSystem> audio_;
    TfrmPlayList *playList_ = nullptr;
    std::unique_ptr<TfrmFerlioVideo> video_;
    // Destroyed before the video window: its engines live on the window's picture panel.
    std::unique_ptr<TPlayback> playback_;
    TfrmRecorder *recorder_ = nullptr;
    TfrmTask *task_ = nullptr;
    TfrmOptions *optionsWindow_ = nullptr;
    TfrmAdjustTime *adjustTime_ = nullptr;
    TfrmFileInfo *fileInfo_ = nullptr;
    platform::GlobalHotkeys *hotkeys_ = nullptr;
    bool shutDown_ = false;
    std::string lastFolder_;

    std::unique_ptr<MainTimerHost> timerHost_;
    std::unique_ptr<TMainTimer> timer_;
    std::unique_ptr<TUpdateResults> updateResults_;
    std::unique_ptr<TTimedShutDown> timedShutDown_;
    TTalkingClock *talkingClock_ = nullptr;
    TInfoBar *infoBar_ = nullptr;
    bool mutedForTalkingClock_ = false;
    bool savedMuteForTalkingClock_ = false;
};

} // namespace ferlio
