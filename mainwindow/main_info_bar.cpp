// The info bar on the face: a picture from the server's list, or a page loaded in a browser kept
// out of sight below the window and moved over the bar once the main timer reveals it.

#include "mainwindow/main_timer_host.h"

#include "platform/text/ascii_text.h"
#include "playback/browser/embedded_browser.h"
#include "update/site_locations.h"

#include <QLabel>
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
