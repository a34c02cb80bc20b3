#include "playback/browser/embedded_browser.h"

#include "platform/browser/player_objects.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <iterator>
#include <utility>

namespace ferlio {

namespace {

// The documented flag values, in the order of the enumerations.
constexpr std::uint32_t UserInterfaceFlagValues[] = {
    0x1,     0x2,     0x4,     0x8,      0x10,     0x20,     0x40,     0x80,
    0x100,   0x200,   0x400,   0x800,    0x1000,   0x2000,   0x4000,   0x10000,
    0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000, 0x1000000,
};
constexpr std::uint32_t DownloadControlFlagValues[] = {
    0x10,   0x20,   0x40,    0x80,    0x100,   0x200,   0x400,      0x800,      0x1000,     0x2000,
    0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x10000000, 0x20000000, 0x40000000, 0x80000000,
};
static_assert(std::size(UserInterfaceFlagValues) ==
              static_cast<std::size_t>(TUserInterfaceOption::DisableUntrustedProtocol) + 1);
static_assert(std::size(DownloadControlFlagValues) ==
              static_cast<std::size_t>(TDownloadControlOption::Offline) + 1);

template <typename Set, std::size_t N>
std::uint32_t flagSum(const Set &options, const std::uint32_t (&values)[N])
{
    std::uint32_t sum = 0;
    for (auto option : options)
        sum += values[static_cast<std::size_t>(option)];
    return sum;
}

// The program's floating-point state as it started, restored when it ends.
struct SavedFloatingPointState {
    std::fenv_t env;
    SavedFloatingPointState() { std::fegetenv(&env); }
    ~SavedFloatingPointState() { std::fesetenv(&env); }
};
SavedFloatingPointState savedFloatingPointState;

// Set once the event loop has been told to end; a waiting NavigateUrl then gives up.
std::atomic<bool> applicationQuitting {false};

void watchApplicationQuit()
{
    static bool watching = false;
    if (watching || !QCoreApplication::instance())
        return;
    watching = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { applicationQuitting = true; });
}

} // namespace

std::uint32_t UserInterfaceFlags(const TUserInterfaceOptions &options)
{
    return flagSum(options, UserInterfaceFlagValues);
}

std::uint32_t DownloadControlFlags(const TDownloadControlOptions &options)
{
    return flagSum(options, DownloadControlFlagValues);
}

TCustomEmbeddedBrowser::TCustomEmbeddedBrowser(QWidget *Owner) : platform::BrowserControl(Owner)
{
    watchApplicationQuit();
    UserInterfaceOptions_ = {TUserInterfaceOption::EnablesFormsAutoComplete,
                             TUserInterfaceOption::EnableThemes};
    DownloadOptions_ = {TDownloadControlOption::DownloadImages, TDownloadControlOption::DownloadVideos,
                        TDownloadControlOption::DownloadBGSounds};
    UserInterfaceFlags_ = UserInterfaceFlags(UserInterfaceOptions_);
    DownloadControlFlags_ = DownloadControlFlags(DownloadOptions_);
    AmbientPropertyChanged();
    setSwallowedCtrlKeys(DisableCtrlShortcuts_);
    connect(this, &platform::BrowserControl::documentComplete, this, [this](const QString &url) {
        if (OnDocumentComplete)
            OnDocumentComplete(this, Document(), url.toStdString());
    });
    connect(this, &platform::BrowserControl::navigateError, this, [this](const QString &url, int status) {
        if (OnNavigateError)
            OnNavigateError(this, url.toStdString(), status);
    });
    connect(this, &platform::BrowserControl::titleChange, this, [this](const QString &text) {
        if (OnTitleChange)
            OnTitleChange(this, text.toStdString());
    });
}

bool TCustomEmbeddedBrowser::NavigateUrl(const std::string &Url, int WaitMs)
{
    const QFileInfo folder(QString::fromStdString(Url));
    if (!Url.empty() && folder.isDir()) {
        // "file://" and an absolute path, which starts with '/', make the "file:///" form. '%', '#'
        // and '?' in a folder name are written encoded, or they would be read as location syntax.
        std::string location = "file://";
        for (const char c : folder.absoluteFilePath().toStdString())
            location += c == '%' ? "%25" : c == '#' ? "%23" : c == '?' ? "%3F" : std::string(1, c);
        Navigate(location);
        return true;
    }
    if (Url.find_first_not_of(" \t\r\n") == std::string::npos)
        return true;
    Navigate(Url);
    if (WaitMs <= 0)
        return true;

    const auto started = std::chrono::steady_clock::now();
    const QPointer<TCustomEmbeddedBrowser> self(this);
    StopRequested_ = false;
    while (self && ReadyState() != 4 && !StopRequested_) {
        if (OnBusyWait) {
            bool stop = false;
            OnBusyWait(this, stop);
            if (stop || !self)
                return false;
        }
        if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(WaitMs) ||
            applicationQuitting || QCoreApplication::closingDown())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return !self.isNull();
}

void TCustomEmbeddedBrowser::Navigate(const std::string &Url)
{
    navigate(Url);
}

void TCustomEmbeddedBrowser::LoadFromStream(std::istream &Stream)
{
    if (!Document())
        Navigate("about:blank");
    Stream.clear();
    Stream.seekg(0);
    const std::string text((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    loadHtml(text);
}

void TCustomEmbeddedBrowser::Stop()
{
    StopRequested_ = true;
    stop();
}

void TCustomEmbeddedBrowser::SetUserInterfaceOptions(const TUserInterfaceOptions &Value)
{
    UserInterfaceOptions_ = Value;
    UserInterfaceFlags_ = UserInterfaceFlags(Value);
    AmbientPropertyChanged();
}

void TCustomEmbeddedBrowser::SetDownloadOptions(const TDownloadControlOptions &Value)
{
    DownloadOptions_ = Value;
    DownloadControlFlags_ = DownloadControlFlags(Value);
    AmbientPropertyChanged();
}

void TCustomEmbeddedBrowser::SetDisableCtrlShortcuts(const std::string &Value)
{
    DisableCtrlShortcuts_ = Value;
    setSwallowedCtrlKeys(Value);
}

TDocHostUIInfo TCustomEmbeddedBrowser::GetHostInfo() const
{
    TDocHostUIInfo info;
    info.dwFlags = UserInterfaceFlags_;
    return info;
}

void TCustomEmbeddedBrowser::AmbientPropertyChanged()
{
    // The control reads the host information and the download-control ambient property anew.
    const std::uint32_t hostFlags = GetHostInfo().dwFlags;
    const auto download = static_cast<std::uint32_t>(AmbientDownloadControl());
    const auto has = [](std::uint32_t flags, auto option, const auto &values) {
        return (flags & values[static_cast<std::size_t>(option)]) != 0;
    };
    setShowBorder(!has(hostFlags, TUserInterfaceOption::DontUse3DBorders, UserInterfaceFlagValues));
    setShowScrollBars(!has(hostFlags, TUserInterfaceOption::DontUseScrollBars, UserInterfaceFlagValues));
    setLoadImages(has(download, TDownloadControlOption::DownloadImages, DownloadControlFlagValues));
    // Player objects run unless the host forbids running controls.
    setObjectFactory(has(download, TDownloadControlOption::NoRunActiveXCtls, DownloadControlFlagValues)
                         ? platform::ObjectFactory()
                         : platform::mediaPlayerObjectFactory());
}

void TDisableErrors::SetfpExceptions(bool Value)
{
    fpExceptions_ = Value;
    if (Value)
        std::fesetenv(&savedFloatingPointState.env);
    else
        fedisableexcept(FE_ALL_EXCEPT);
}

} // namespace ferlio
