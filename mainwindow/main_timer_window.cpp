// TfrmMain's share of the main timer and the update results: the tick, ThreadNotify, the manual
// update commands, the talking clock, the timed shut-down, the upgrade and the info bar.

#include "mainwindow/main_window.h"

#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/open_url.h"
#include "mainwindow/bulletin_window.h"
#include "mainwindow/main_timer_host.h"
#include "mainwindow/shut_down.h"
#include "mainwindow/talking_clock.h"
#include "platform/fs/files.h"
#include "platform/process/processes.h"
#include "platform/system/version_stamp.h"
#include "platform/text/ascii_text.h"
#include "playback/browser/embedded_browser.h"
#include "update/site_locations.h"
#include "update/update_job_ids.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace ferlio {
namespace {

enum : int { kInformation = 2, kDownloadingSounds = 143, kUpgradeTo = 142 };

// Clicks on the version label.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject *parent, std::function<void()> onClick)
        : QObject(parent), onClick_(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            onClick_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> onClick_;
};

// The host part of a location, lower-cased ("" when it has none).
std::string hostOf(const std::string &location)
{
    const std::size_t begin = location.find("://");
    if (begin == std::string::npos)
        return {};
    const std::size_t end = location.find_first_of("/:?#", begin + 3);
    return platform::lowerAscii(location.substr(begin + 3, end == std::string::npos ? end : end - begin - 3));
}

// The product's own sites are the web site and the web radio site the update servers name.
bool isProductPage(const std::string &location)
{
    const std::string lower = platform::lowerAscii(location);
    for (const std::string &site : {SiteLocations().Website, SiteLocations().WebFM}) {
        const std::string host = hostOf(site);
        if (!host.empty() && lower.find(host) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

void TfrmMain::setUpTimer()
{
    timerHost_ = std::make_unique<MainTimerHost>(*this);
    timer_ = std::make_unique<TMainTimer>(settings_, *timerHost_, Clock());
    updateResults_ = std::make_unique<TUpdateResults>(*timerHost_);
    timedShutDown_ = std::make_unique<TTimedShutDown>(
        this,
        TTimedShutDown::Host {[this] { ShutdownApplication(); }, &ShutdownWindows,
                              [] { QCoreApplication::quit(); }, [this] { timer_->ShutDownCancelled(); }});
    CurrentInfoEntry = [this] { return timer_->Info.Field(timer_->Info.InfoCurrent); };
    AskUpgrade = [this](const std::string &text) { return AskYesNoInformation(text, this); };
    StartProgram = [](const std::string &program, const std::vector<std::string> &args) {
        return platform::startDetached(program, args);
    };
    lblVersion->installEventFilter(new ClickFilter(lblVersion, [this] { lblVersionClick(); }));
    lblVersion->setCursor(Qt::PointingHandCursor);
}

const TProgramClock &TfrmMain::Clock() const
{
    return options_.clock ? *options_.clock : SystemClock();
}

void TfrmMain::tmrCheckTimer()
{
    timer_->Tick();

    std::vector<std::uint8_t> running;
    for (TJobThread *job : ThreadsManager().Jobs())
        running.push_back(job->JobId);
    updateResults_->CheckEndedJobs(running);
    DataUpdateRunning = updateResults_->DataUpdateRunning;
    ProgramUpdateRunning = updateResults_->ProgramUpdateRunning;
}

void TfrmMain::ThreadNotify(TJobThread *, std::uint8_t jobId, TUpdateFileRec &info, std::uint8_t status)
{
    updateResults_->ThreadNotify(jobId, info, status);
    DataUpdateRunning = updateResults_->DataUpdateRunning;
    ProgramUpdateRunning = updateResults_->ProgramUpdateRunning;
}

void TfrmMain::nUpdateDataClick()
{
    updateResults_->nUpdateDataClick();
    DataUpdateRunning = updateResults_->DataUpdateRunning;
}

void TfrmMain::nUpdateBinClick()
{
    updateResults_->nUpdateBinClick();
    ProgramUpdateRunning = updateResults_->ProgramUpdateRunning;
}

// --- talking clock

bool TfrmMain::TalkingClockSoundsReady()
{
    // Found as the talking clock finds its files: folder and file names in any case.
    const std::optional<std::string> folder = platform::findFileNoCase(GetSoundPath(), CurLanguage());
    if (folder && platform::findFileNoCase(*folder, "0.wav"))
        return true;
    ThreadsManager().StartUpdate(kSoundsJob, true);
    return false;
}

void TfrmMain::nTalkingClockClick()
{
    if (TalkingClockSoundsReady())
        SayTime();
    else
        ShowInfo(LangStrings(kDownloadingSounds), this);
}

void TfrmMain::SayTime()
{
    if (talkingClock_)
        return;
    mutedForTalkingClock_ = settings_.MuteTalkClock;
    if (mutedForTalkingClock_) {
        savedMuteForTalkingClock_ = video_->GetMute();
        video_->SetMute(true);
    }
    QPointer<TfrmMain> self(this);
    talkingClock_ = TTalkingClock::Start(Clock().Now(), [self] {
        if (!self)
            return;
        self->talkingClock_ = nullptr;
        if (self->mutedForTalkingClock_)
            self->video_->SetMute(self->savedMuteForTalkingClock_);
        self->mutedForTalkingClock_ = false;
    });
}

// --- timed shut-down

void TfrmMain::DoTimedShutDown()
{
    timedShutDown_->Run();
}

// --- upgrade

void TfrmMain::StartUpgrade(bool forced)
{
    ferlio::StartUpgrade(forced,
                         {[this](const std::string &text) { ShowInfo(text, this); }, AskUpgrade,
                          [this] { ShutdownApplication(); }, StartProgram, [] { QCoreApplication::quit(); }});
}

void TfrmMain::ShowUpgradeLabel()
{
    lblVersion->setText(QString::fromStdString(LangFormat(kUpgradeTo, {DownloadedProgramVersion()})));
    lblVersion->adjustSize();
    lblVersion->move(width() - lblVersion->width() - 20, height() - lblVersion->height() - 10);
    lblVersion->show();
}

void TfrmMain::lblVersionClick()
{
    if (IsNewerProgramReady())
        StartUpgrade(false);
    else if (!SiteLocations().Website.empty())
        OpenWebLocation(SiteLocations().Website);
}

void TfrmMain::ShowTrayBalloon(const std::string &text)
{
    if (!tiTray)
        return;
    tiTray->showMessage(QString::fromStdString(LangStrings(kInformation)) + "-" +
                            QCoreApplication::applicationName(),
                        QString::fromStdString(text), QSystemTrayIcon::Information);
}

// --- info bar

void MainTimerHost::ShowBulletin(int mode, const std::string &url, const std::string &size)
{
    QPointer<TfrmMain> main(&m_);
    ShowBulletinWindow(mode, url, size, [main] {
        if (main)
            main->MainTimer().State.TrimCountdown = 2;
    });
}

void MainTimerHost::ShowInfoPicture(const std::string &file, bool reload)
{
    if (!m_.InfoPicture.isNull() && !reload)
        return;
    QImage picture;
    if (!picture.load(QString::fromStdString(file), "JPEG") && !picture.load(QString::fromStdString(file)))
        return;
    m_.InfoPicture = picture;
    if (m_.infoBrowser_)
        m_.infoBrowser_->move(m_.infoBrowser_->x(), m_.height() + 10);
    m_.pbInfoBar->setPixmap(QPixmap::fromImage(picture));
    m_.pbInfoBar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_.pbInfoBar->show();
}

void MainTimerHost::NavigateInfoBrowser(const std::string &location)
{
    if (!m_.infoBrowser_) {
        auto *browser = new TEmbeddedBrowser(&m_);
        browser->setObjectName("InfoBrowser");
        browser->SetSilent(true);
        const QRect bar = m_.pbInfoBar->geometry();
        browser->setGeometry(bar.x(), m_.height() + 10, bar.width(), bar.height());
        browser->OnDocumentComplete = [this](TCustomEmbeddedBrowser *, const platform::HtmlDocument *,
                                             const std::string &url) {
            if (isProductPage(url)) {
                m_.timer_->State.InfoBrowserCountdown = m_.timer_->State.InfoBrowserCountdown == -1 ? -1 : 3;
                m_.timer_->State.TrimCountdown = 3;
            }
        };
        browser->OnNavigateError = [this](TCustomEmbeddedBrowser *, const std::string &, int) {
            m_.timer_->State.InfoBrowserCountdown = -1;
            m_.infoBrowser_->move(m_.infoBrowser_->x(), m_.height() + 10);
            m_.timer_->State.TrimCountdown = 2;
        };
        browser->show();
        m_.infoBrowser_ = browser;
    }
    m_.infoBrowser_->Navigate(location);
}

bool MainTimerHost::RevealInfoBrowser()
{
    if (!m_.infoBrowser_)
        return false;
    m_.infoBrowser_->move(m_.infoBrowser_->x(), m_.pbInfoBar->geometry().top());
    return true;
}

} // namespace ferlio
