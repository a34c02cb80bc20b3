#include "mainwindow/info_bar.h"

#include "foundation/open_url.h"
#include "mainwindow/main_commands.h"
#include "platform/text/ascii_text.h"
#include "playback/browser/embedded_browser.h"
#include "update/site_locations.h"

#include <QMouseEvent>
#include <QPixmap>

namespace ferlio {
namespace {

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

TInfoBar::TInfoBar(QWidget &window, Host host) : QLabel(&window), window_(window), host_(std::move(host))
{
    setObjectName("pbInfoBar");
}

void TInfoBar::ShowPicture(const std::string &file, bool reload)
{
    if (!picture_.isNull() && !reload)
        return;
    QImage picture;
    if (!picture.load(QString::fromStdString(file), "JPEG") && !picture.load(QString::fromStdString(file)))
        return;
    picture_ = picture;
    if (browser_)
        hideBrowser();
    setPixmap(QPixmap::fromImage(picture));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    show();
}

void TInfoBar::Navigate(const std::string &location)
{
    if (!browser_) {
        auto *browser = new TEmbeddedBrowser(&window_);
        browser->setObjectName("InfoBrowser");
        browser->SetSilent(true);
        const QRect bar = geometry();
        browser->setGeometry(bar.x(), window_.height() + 10, bar.width(), bar.height());
        browser->OnDocumentComplete = [this](TCustomEmbeddedBrowser *, const platform::HtmlDocument *,
                                             const std::string &url) {
            if (isProductPage(url))
                host_.pageLoaded();
        };
        browser->OnNavigateError = [this](TCustomEmbeddedBrowser *, const std::string &, int) {
            hideBrowser();
            host_.navigateError();
        };
        browser->show();
        browser_ = browser;
    }
    browser_->Navigate(location);
}

bool TInfoBar::RevealBrowser()
{
    if (!browser_)
        return false;
    browser_->move(browser_->x(), geometry().top());
    return true;
}

void TInfoBar::hideBrowser()
{
    browser_->move(browser_->x(), window_.height() + 10);
}

std::string TInfoBar::CurrentEntry() const
{
    return host_.currentEntry ? host_.currentEntry() : std::string();
}

void TInfoBar::Click()
{
    // Only web pages from the server's list are handed to the desktop; anything else could start
    // a local program.
    const std::string entry = CurrentEntry();
    if (entry.size() > 1 && entry[0] == 'F' && IsWebLocation(entry.substr(1)))
        OpenWebLocation(entry.substr(1));
    else if (!SiteLocations().WebFM.empty())
        OpenWebLocation(SiteLocations().WebFM);
    host_.clicked();
}

void TInfoBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    Click();
}

} // namespace ferlio
