#include "mainwindow/bulletin_window.h"

#include "playback/browser/embedded_browser.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace ferlio {
namespace {

constexpr int kLoadedInterval = 3000;
constexpr int kSlideInInterval = 10;
constexpr int kSlideOutInterval = 9;
constexpr int kStep = 10;

int decimalOr(const std::string &text, int def)
{
    if (text.empty() || text.size() > 9)
        return def;
    for (char c : text)
        if (c < '0' || c > '9')
            return def;
    return std::stoi(text);
}

} // namespace

QPointer<TfrmBulletin> frmBulletin;

TfrmBulletin::TfrmBulletin() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmBulletin");
    setWindowTitle("Bulletin");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    Browser = new TEmbeddedBrowser(this);
    Browser->setObjectName("Browser");
    Browser->SetUserInterfaceOptions(
        {TUserInterfaceOption::DontUse3DBorders, TUserInterfaceOption::DontUseScrollBars});
    Browser->SetSilent(true);
    Browser->DisableErrors.SetfpExceptions(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    Browser->OnTitleChange = [this](TCustomEmbeddedBrowser *, const std::string &text) {
        setWindowTitle(QString::fromStdString(text));
    };
    Browser->OnDocumentComplete = [this](TCustomEmbeddedBrowser *, const platform::HtmlDocument *,
                                         const std::string &) { pageLoaded(); };
    Browser->OnNavigateError = [this](TCustomEmbeddedBrowser *, const std::string &, int) { giveUp(); };
    connect(&tmrFade, &QTimer::timeout, this, &TfrmBulletin::tmrFadeTimer);
    loadLimit_.setSingleShot(true);
    connect(&loadLimit_, &QTimer::timeout, this, &TfrmBulletin::giveUp);
    resize(280, 250);
}

TfrmBulletin::~TfrmBulletin()
{
    Browser->OnTitleChange = nullptr;
    Browser->OnDocumentComplete = nullptr;
    Browser->OnNavigateError = nullptr;
    if (frmBulletin == this)
        frmBulletin = nullptr;
    if (OnDestroyed)
        OnDestroyed();
}

void TfrmBulletin::ShowBulletin(int mode, const std::string &location, const std::string &size)
{
    std::string rest = size;
    auto next = [&rest] {
        size_t comma = rest.find(',');
        std::string part = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        return part;
    };
    int width = decimalOr(next(), 280);
    int height = decimalOr(next(), 250);
    int seconds = decimalOr(next(), 30);
    resize(width, height);
    DisplayTime = seconds * 1000;
    Mode = mode;
    phase_ = TFadePhase::Loading;
    tmrFade.stop();
    loadLimit_.start(LoadTimeLimit);
    Browser->Navigate(location);
}

void TfrmBulletin::pageLoaded()
{
    if (isVisible() || phase_ != TFadePhase::Loading)
        return;
    loadLimit_.stop();
    phase_ = TFadePhase::Loaded;
    tmrFade.start(kLoadedInterval);
}

void TfrmBulletin::giveUp()
{
    if (isVisible())
        return;
    tmrFade.stop();
    close();
}

QRect TfrmBulletin::workArea() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TfrmBulletin::tmrFadeTimer()
{
    const QRect area = workArea();
    const int right = area.x() + area.width();
    switch (phase_) {
    case TFadePhase::Loading:
        tmrFade.stop();
        break;
    case TFadePhase::Loaded:
        if (Mode == 1) {
            move(right, area.y() + area.height() - height());
            phase_ = TFadePhase::SlidingIn;
            tmrFade.start(kSlideInInterval);
        } else if (Mode == 2) {
            tmrFade.stop();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
            phase_ = TFadePhase::Shown;
        } else {
            tmrFade.stop();
            close();
            return;
        }
        show(); // without taking the activation from the application's window
        break;
    case TFadePhase::SlidingIn:
        if (x() - kStep <= right - width()) {
            move(right - width(), y());
            phase_ = TFadePhase::Shown;
            tmrFade.start(DisplayTime);
        } else {
            move(x() - kStep, y());
        }
        break;
    case TFadePhase::Shown:
        if (Mode == 1) {
            phase_ = TFadePhase::SlidingOut;
            tmrFade.start(kSlideOutInterval);
        } else {
            tmrFade.stop();
        }
        break;
    case TFadePhase::SlidingOut:
        if (x() + kStep >= right) {
            tmrFade.stop();
            close();
        } else {
            move(x() + kStep, y());
        }
        break;
    }
}

TfrmBulletin *ShowBulletinWindow(int mode, const std::string &location, const std::string &size,
                                 std::function<void()> onDestroyed)
{
    if (!frmBulletin) {
        frmBulletin = new TfrmBulletin;
        frmBulletin->OnDestroyed = std::move(onDestroyed);
    }
    frmBulletin->ShowBulletin(mode, location, size);
    return frmBulletin;
}

void CloseBulletinWindow()
{
    if (!frmBulletin)
        return;
    frmBulletin->hide();
    delete frmBulletin.data();
}

} // namespace ferlio
