#pragma once

// TfrmOptions, the options dialog: edits the running settings of the main window, the video window
// and the players' stored preferences (proxy, buffer) and the start at login. It reads the running
// values each time it is shown; Apply and OK hand them back (TOptionsHost) and write the stored
// preferences at once. User.ini is not written here. Created on first use, hidden when closed.
// Main thread.

#include "foundation/proxy_settings.h"

#include <QWidget>
#include <string>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;

namespace ferlio {

class TOptionsHost;
struct MainSettings;

// The players' buffer preferences as Apply writes them: CustomBufferTime (ms) and
// UseDefaultBufferTime for the Windows Media kind, BufferedPlayTime (seconds, text) for the
// RealPlayer kind.
struct TBufferPreferences {
    int CustomBufferTime = 0;
    int UseDefaultBufferTime = 1;
    std::string BufferedPlayTime;
};
TBufferPreferences BufferPreferencesFor(bool buffer, const std::string &secondsText);

class TfrmOptions : public QWidget {
    Q_OBJECT
public:
    enum TPage { pgGeneral, pgTasks, pgPlayer, pgProxyRP, pgProxyWMP, pgHotkeys };

    explicit TfrmOptions(TOptionsHost &host, QWidget *parent = nullptr);

    QTabWidget *pgcOptions;
    QWidget *tsGeneral, *tsTasks, *tsPlayer, *tsProxy_RP, *tsProxy_WMP, *tsHotkeys;
    // General
    QCheckBox *chkTrayClickTree, *chkShowHint, *chkShowVideoForm, *chkEnableSound, *chkAutoRun, *chkAutoPlay,
        *chkAutoHide, *chkAutoUpdate, *chkEnabledAnimate, *chkTrayIconVisible;
    QGroupBox *gbClose;
    QRadioButton *rbMinimize, *rbExit;
    // Tasks
    QCheckBox *chkTimingPlay, *chkTimingRecord, *chkTalkClock, *chkMuteTalkClock, *chkTimingShutDown;
    QTimeEdit *dtpTimingPlay, *dtpTimingRecordStart, *dtpTimingRecordEnd, *dtpShutDown;
    QLabel *lblTalkClock, *lblTalkClockMinutes, *lblShutDown, *lblRecordAnd;
    QComboBox *cbbTalkClock;
    // Player
    QCheckBox *chkReconnect, *chkBuffer, *chkProxy;
    QSpinBox *seRetryNum, *seRetrydelay, *seBuffer;
    QLabel *lblRetryDelay, *lblBufferSeconds, *lblHost, *lblPort;
    QLineEdit *edtHost, *edtPort;
    QPushButton *btnMore;
    // Real Proxy and Windows Media Proxy
    QComboBox *cbbProtocol_RP, *cbbProtocol_WMP;
    QRadioButton *rbBrowser_RP, *rbNo_RP, *rbUse_RP, *rbAuto_RP;
    QRadioButton *rbBrowser_WMP, *rbNo_WMP, *rbUse_WMP, *rbAuto_WMP;
    QLineEdit *edtHost_RP, *edtPort_RP, *edtHost_WMP, *edtPort_WMP;
    QPushButton *btnView_RP, *btnView_WMP;
    // Hotkeys
    QTreeWidget *lvHotkeys;
    QLineEdit *edtHotkey;
    QPushButton *btnHotkey;
    QCheckBox *chkEnabledHotkeys;
    // Buttons
    QPushButton *btnOk, *btnCancel, *btnApply;

    // Shows the window on the given page (TfrmMain.ShowOptions).
    void ShowPage(int page);
    // FormShow: reads the stored preferences and the running values.
    void LoadOptions();
    void btnApplyClick();
    void btnOkClick();
    void btnCancelClick();
    void btnMoreClick();
    void btnHotkeyClick();

    // The proxy values the dialog holds, as the proxy pages edit them.
    const TRealProxySettings &RealProxy() const { return real_; }
    const TWmpProxySettings &WmpProxy() const { return wmp_; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGeneral();
    void buildTasks();
    void buildPlayer();
    QWidget *buildProxyPage(bool real);
    void buildHotkeys();
    void connectChanges();
    void updateEnabled();
    void changed();

    // Proxy pages (options_dialog_proxy.cpp).
    void showRealProtocol();
    void showWmpProtocol();
    void realChoiceClicked();
    void wmpChoiceClicked();
    void realFieldEdited();
    void wmpFieldEdited();
    void loadSimpleProxy();
    void applyProxies();

    // Hotkey field (options_dialog_hotkeys.cpp).
    void loadHotkeyTexts(const MainSettings &settings);
    void readHotkeyTexts(MainSettings &settings) const;
    bool hotkeyKeyPress(QKeyEvent *event);
    void hotkeyKeyRelease();

    TOptionsHost &host_;
    TRealProxySettings real_;
    TWmpProxySettings wmp_;
    bool loading_ = false;
    bool showingProtocol_ = false;
};

} // namespace ferlio
