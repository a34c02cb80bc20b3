#pragma once

// TCustomEmbeddedBrowser and TEmbeddedBrowser: the program's browser component, the host side of
// the browser control (platform::BrowserControl). The host answers the control's questions (host
// information, the ambient download control) from the option sets; changing a set makes the
// control ask again. Pages' Windows Media and RealPlayer objects become player objects (see
// platform/browser/player_objects.h) unless the download options hold NoRunActiveXCtls. Used by the web-page
// engine (a hidden page with a player object), the info bar and the bulletin window. Main thread only.

#include "platform/browser/browser_control.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <set>
#include <string>

namespace ferlio {

// Each element stands for one host user-interface flag of the browser control.
enum class TUserInterfaceOption {
    DialogBox,
    DisableHelpMenu,
    DontUse3DBorders,
    DontUseScrollBars,
    DisableScriptInactive,
    OpenNewWindow,
    DisableOffscreen,
    FlatScrollBars,
    DivBlockDefault,
    ActivateClientHitOnly,
    OverrideBehaviourFactory,
    CodePageLinkedFonts,
    UrlEncodingDisableUtf8,
    UrlEncodingEnableUtf8,
    EnablesFormsAutoComplete,
    EnableInPlaceNavigation,
    ImeEnableReconversion,
    EnableThemes,
    DisableThemes,
    NoPics,
    No3DOuterBorder,
    DisableEditNsFixup,
    LocalMachineAccessCheck,
    DisableUntrustedProtocol,
};

// Each element stands for one download-control flag of the browser control.
enum class TDownloadControlOption {
    DownloadImages,
    DownloadVideos,
    DownloadBGSounds,
    NoScripts,
    NoJava,
    NoRunActiveXCtls,
    NoDownloadActiveXCtls,
    DownloadOnly,
    NoFrameDownload,
    ForceResynchronize,
    PragmaNoCache,
    NoBehaviors,
    NoMetaCharset,
    UrlEncodingDisableUtf8,
    UrlEncodingEnableUtf8,
    NoFrames,
    ForceOffline,
    NoClientPull,
    Silent,
    Offline,
};

using TUserInterfaceOptions = std::set<TUserInterfaceOption>;
using TDownloadControlOptions = std::set<TDownloadControlOption>;

std::uint32_t UserInterfaceFlags(const TUserInterfaceOptions &options);
std::uint32_t DownloadControlFlags(const TDownloadControlOptions &options);

enum class TScriptErrorAction { eaContinue, eaCancel, eaAskUser };
enum class TDragDropHandlingType { ddtMS, ddtMy, ddtCustom, ddtNo };

constexpr int DISPID_AMBIENT_DLCONTROL = -5512;

// The host information structure handed to the control.
struct TDocHostUIInfo {
    std::uint32_t cbSize = 20;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwDoubleClick = 0; // the default double-click handling
};

class TCustomEmbeddedBrowser : public platform::BrowserControl {
    Q_OBJECT
public:
    using TDocumentCompleteEvent = std::function<void(
        TCustomEmbeddedBrowser *Sender, const platform::HtmlDocument *Document, const std::string &Url)>;
    using TNavigateErrorEvent =
        std::function<void(TCustomEmbeddedBrowser *Sender, const std::string &Url, int StatusCode)>;
    using TTitleChangeEvent = std::function<void(TCustomEmbeddedBrowser *Sender, const std::string &Text)>;
    using TBusyWaitEvent = std::function<void(TCustomEmbeddedBrowser *Sender, bool &Stop)>;

    explicit TCustomEmbeddedBrowser(QWidget *Owner = nullptr);

    // Existing folder: shown as "file://" + its absolute path; blanks: nothing; otherwise navigates
    // there. With a wait above 0, processes messages until the page is complete, the wait has run
    // out, the busy-wait callback stops it or the program quits; false when the wait was broken off.
    bool NavigateUrl(const std::string &Url, int WaitMs = 0);
    void Navigate(const std::string &Url);
    // Loads the whole stream, from its start, as the current document's source; a browser without
    // a document first navigates to "about:blank".
    void LoadFromStream(std::istream &Stream);
    // Ends a pending navigation and a waiting NavigateUrl.
    void Stop();
    // The browser makes no navigation sound here; the choice is kept.
    void DisableNavigationSounds(bool Value) { NavigationSoundsDisabled_ = Value; }
    bool NavigationSoundsDisabled() const { return NavigationSoundsDisabled_; }

    const TUserInterfaceOptions &UserInterfaceOptions() const { return UserInterfaceOptions_; }
    void SetUserInterfaceOptions(const TUserInterfaceOptions &Value);
    const TDownloadControlOptions &DownloadOptions() const { return DownloadOptions_; }
    void SetDownloadOptions(const TDownloadControlOptions &Value);
    bool Silent() const { return silent(); }
    void SetSilent(bool Value) { setSilent(Value); }
    const std::string &DisableCtrlShortcuts() const { return DisableCtrlShortcuts_; }
    void SetDisableCtrlShortcuts(const std::string &Value);

    // The host's answers to the control.
    TDocHostUIInfo GetHostInfo() const;
    int AmbientDownloadControl() const { return static_cast<int>(DownloadControlFlags_); }

    const platform::HtmlDocument *Document() const { return document(); }
    int ReadyState() const { return readyState(); }

    TScriptErrorAction ScriptErrorAction = TScriptErrorAction::eaContinue; // no page scripts run here
    int ZoomPercent = 100;
    TDragDropHandlingType DropHandlingType = TDragDropHandlingType::ddtMS;
    TDocumentCompleteEvent OnDocumentComplete;
    TNavigateErrorEvent OnNavigateError;
    TTitleChangeEvent OnTitleChange;
    TBusyWaitEvent OnBusyWait;

private:
    // Tells the control that the host's options changed, so that it asks for them again.
    void AmbientPropertyChanged();

    TUserInterfaceOptions UserInterfaceOptions_;
    TDownloadControlOptions DownloadOptions_;
    std::uint32_t UserInterfaceFlags_ = 0;
    std::uint32_t DownloadControlFlags_ = 0;
    std::string DisableCtrlShortcuts_ = "N";
    bool NavigationSoundsDisabled_ = false;
    bool StopRequested_ = false;
};

// Floating-point exceptions of the whole process: on restores the default control state saved at
// start-up, off masks every exception, so that page code cannot raise floating-point faults.
class TDisableErrors {
public:
    bool fpExceptions() const { return fpExceptions_; }
    void SetfpExceptions(bool Value);

private:
    bool fpExceptions_ = true;
};

class TEmbeddedBrowser : public TCustomEmbeddedBrowser {
    Q_OBJECT
public:
    explicit TEmbeddedBrowser(QWidget *Owner = nullptr) : TCustomEmbeddedBrowser(Owner) {}
    TDisableErrors DisableErrors;
};

} // namespace ferlio
