#include "platform/browser/browser_control.h"

#include "platform/diag/problem_log.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cctype>

namespace platform {

namespace {

constexpr const char *BlankUrl = "about:blank";
constexpr std::size_t MaxImages = 32;
const char *const WmpClassId = "clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6";

bool isHtmlType(const std::string &type)
{
    return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

std::string folderListing(const std::string &path)
{
    std::string html = "<html><head><title>" + htmlEscape(path) + "</title></head><body><ul>";
    const QDir dir(QString::fromStdString(path));
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name)) {
        const std::string name = entry.fileName().toStdString();
        const std::string href = QUrl::fromLocalFile(entry.absoluteFilePath()).toString().toStdString();
        html += "<li><a href=\"" + htmlEscape(href) + "\">" + htmlEscape(name) + "</a></li>";
    }
    return html + "</ul></body></html>";
}

} // namespace

// Serves the pictures fetched with the page; the view itself never goes to the network.
class PageView : public QTextBrowser {
public:
    explicit PageView(QWidget *parent) : QTextBrowser(parent)
    {
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    std::map<std::string, QImage> images;
    std::string baseUrl;

    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource)
            return {};
        const std::string raw = name.toString().toStdString();
        auto it = images.find(raw);
        if (it == images.end())
            it = images.find(resolveUrl(baseUrl, raw));
        return it == images.end() ? QVariant() : QVariant(it->second);
    }
};

struct BrowserControl::Job {
    std::atomic<bool> cancel {false};
    std::atomic<bool> done {false};
    std::thread thread;
};

struct BrowserControl::Loaded {
    std::string url;
    FetchResult page;
    std::map<std::string, QImage> images;
};

BrowserControl::BrowserControl(QWidget *parent) : QWidget(parent), view_(new PageView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    connect(view_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &link) { navigate(resolveUrl(locationUrl(), link.toString().toStdString())); });
}

BrowserControl::~BrowserControl()
{
    reapJobs(true);
}

QTextBrowser *BrowserControl::view() const
{
    return view_;
}

void BrowserControl::setShowBorder(bool on)
{
    view_->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

void BrowserControl::setShowScrollBars(bool on)
{
    const auto policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    view_->setHorizontalScrollBarPolicy(policy);
    view_->setVerticalScrollBarPolicy(policy);
}

void BrowserControl::navigate(const std::string &url)
{
    emit beforeNavigate(QString::fromStdString(url));
    start(url);
}

void BrowserControl::loadHtml(const std::string &html)
{
    stop();
    const unsigned generation = ++generation_;
    dropObjects();
    const std::string url = document_ ? document_->url : BlankUrl;
    auto loaded = std::make_shared<Loaded>();
    loaded->url = url;
    loaded->page.ok = true;
    loaded->page.contentType = "text/html";
    loaded->page.finalUrl = url;
    loaded->page.body = html;
    readyState_ = 3;
    QTimer::singleShot(0, this, [this, generation, loaded] { finish(generation, loaded); });
}

void BrowserControl::stop()
{
    ++generation_;
    for (auto &job : jobs_)
        job->cancel = true;
    if (readyState_ != 0 && readyState_ != 4)
        readyState_ = document_ ? 4 : 0;
}

void BrowserControl::start(const std::string &url)
{
    stop();
    reapJobs(false);
    const unsigned generation = ++generation_;
    dropObjects();
    readyState_ = 1;
    auto loaded = std::make_shared<Loaded>();
    loaded->url = url;
    if (url == BlankUrl) {
        loaded->page.ok = true;
        loaded->page.finalUrl = url;
        QTimer::singleShot(0, this, [this, generation, loaded] { finish(generation, loaded); });
        return;
    }
    // A path stands for the file it names, as in a browser's address bar.
    const QUrl parsed = url.rfind('/', 0) == 0 ? QUrl::fromLocalFile(QString::fromStdString(url))
                                               : QUrl(QString::fromStdString(url));
    if (parsed.isLocalFile() && QFileInfo(parsed.toLocalFile()).isDir()) {
        loaded->page.ok = true;
        loaded->page.finalUrl = url;
        loaded->page.contentType = "text/html";
        loaded->page.body = folderListing(parsed.toLocalFile().toStdString());
        QTimer::singleShot(0, this, [this, generation, loaded] { finish(generation, loaded); });
        return;
    }
    auto job = std::make_shared<Job>();
    jobs_.push_back(job);
    const bool images = loadImages_;
    const FetchLimits limits = limits_;
    const std::string fetchUrl = parsed.isLocalFile() ? parsed.toString().toStdString() : url;
    const bool local = parsed.isLocalFile();
    job->thread = std::thread([this, job, loaded, generation, images, limits, fetchUrl, local] {
        loaded->page = fetchPage(fetchUrl, limits, job->cancel);
        if (loaded->page.finalUrl == fetchUrl)
            loaded->page.finalUrl = loaded->url;
        const FetchResult &page = loaded->page;
        if (page.ok && !page.media && page.contentType.rfind("image/", 0) == 0) {
            QImage image;
            if (image.loadFromData(reinterpret_cast<const uchar *>(page.body.data()),
                                   static_cast<int>(page.body.size())))
                loaded->images[page.finalUrl] = image;
        } else if (page.ok && !page.media && images && isHtmlType(page.contentType)) {
            const HtmlDocument scan = parseHtml(page.body, page.finalUrl);
            FetchLimits pictureLimits = limits;
            pictureLimits.maxBytes = 2 * 1024 * 1024;
            for (std::size_t i = 0; i < scan.imageSources.size() && i < MaxImages && !job->cancel; ++i) {
                const std::string source = resolveUrl(page.finalUrl, scan.imageSources[i]);
                // A page from the network does not read local files, not even as pictures.
                if (!local && QUrl(QString::fromStdString(source)).scheme() != "http" &&
                    QUrl(QString::fromStdString(source)).scheme() != "https")
                    continue;
                const FetchResult picture = fetchPage(source, pictureLimits, job->cancel);
                QImage image;
                if (picture.ok && !picture.media &&
                    image.loadFromData(reinterpret_cast<const uchar *>(picture.body.data()),
                                       static_cast<int>(picture.body.size())))
                    loaded->images[source] = image;
            }
        }
        // The destructor joins this thread before the control goes, so the call is always safe.
        if (!job->cancel)
            QMetaObject::invokeMethod(
                this, [this, generation, loaded] { finish(generation, loaded); }, Qt::QueuedConnection);
        job->done = true;
    });
}

void BrowserControl::finish(unsigned generation, std::shared_ptr<Loaded> loaded)
{
    if (generation != generation_)
        return;
    reapJobs(false);
    const FetchResult &page = loaded->page;
    const std::string url = page.finalUrl.empty() ? loaded->url : page.finalUrl;
    std::string html;
    if (!page.ok) {
        logProblem("browser: " + loaded->url + ": " + page.error);
        emit navigateError(QString::fromStdString(loaded->url), static_cast<int>(page.status));
        if (generation != generation_)
            return; // the handler navigated elsewhere
        html = "<html><head><title>" + htmlEscape(loaded->url) +
               "</title></head><body><p>The page cannot be displayed.</p></body></html>";
    } else if (page.media) {
        html = std::string("<html><body><object classid=\"") + WmpClassId +
               "\"><param name=\"URL\" value=\"" + htmlEscape(url) + "\"></object></body></html>";
    } else if (page.contentType.rfind("image/", 0) == 0) {
        html = "<html><body><img src=\"" + htmlEscape(url) + "\"></body></html>";
    } else if (isHtmlType(page.contentType)) {
        const std::string charset = page.charset.empty() ? metaCharset(page.body) : page.charset;
        html = pageTextToUtf8(page.body, charset);
    } else if (page.contentType.rfind("text/", 0) == 0) {
        html = "<html><body><pre>" + htmlEscape(pageTextToUtf8(page.body, page.charset)) +
               "</pre></body></html>";
    }
    complete(std::make_unique<HtmlDocument>(parseHtml(html, page.ok ? url : loaded->url)), loaded->images);
}

void BrowserControl::complete(std::unique_ptr<HtmlDocument> document,
                              const std::map<std::string, QImage> &images)
{
    const unsigned generation = generation_;
    dropObjects();
    document_ = std::move(document);
    view_->images = images;
    view_->baseUrl = document_->url;
    view_->setHtml(QString::fromStdString(document_->html));
    if (factory_) {
        for (ObjectElement &element : document_->objects) {
            element.object = factory_(element, document_->url, this);
            if (element.object)
                objects_.push_back(element.object);
        }
    }
    readyState_ = 4;
    const std::string title = document_->title.empty() ? document_->url : document_->title;
    const QString url = QString::fromStdString(document_->url);
    emit titleChange(QString::fromStdString(title));
    if (generation == generation_)
        emit documentComplete(url);
}

void BrowserControl::dropObjects()
{
    if (document_)
        for (ObjectElement &element : document_->objects)
            element.object = nullptr;
    // Silenced now, deleted from the next turn of the event loop: the object may be the one whose
    // signal led here. (deleteLater would wait for a running event loop, which tests do not have.)
    for (QObject *object : objects_) {
        object->disconnect();
        QTimer::singleShot(0, this, [gone = QPointer<QObject>(object)] { delete gone.data(); });
    }
    objects_.clear();
}

void BrowserControl::reapJobs(bool all)
{
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (all)
            (*it)->cancel = true;
        if (all || (*it)->done) {
            if ((*it)->thread.joinable())
                (*it)->thread.join();
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}

bool BrowserControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto modifiers = key->modifiers();
        if ((modifiers & Qt::ControlModifier) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier)) &&
            key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
            const char letter = static_cast<char>('A' + (key->key() - Qt::Key_A));
            const bool listed = std::any_of(swallowed_.begin(), swallowed_.end(), [letter](char c) {
                return std::toupper(static_cast<unsigned char>(c)) == letter;
            });
            if (listed) {
                emit ctrlKeySwallowed(QChar(letter));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
