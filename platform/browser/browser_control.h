#pragma once

// The program's web browser control: fetches a page with libcurl on a worker thread, reads it with
// an HTML parser and shows its text and pictures in a QTextBrowser. No scripts run. OBJECT elements
// become player objects through a factory that the caller sets (see player_objects.h); they live
// until the document is replaced. A top-level response that is a media stream (audio or video
// Content-Type, or a radio server's ICY answer) becomes a page that embeds one Windows-Media-like
// object playing that location, as the original browser with its media player did.
//
// ReadyState: 0 nothing loaded yet, 1 loading, 3 interactive (source loaded from memory, not yet
// complete), 4 complete. Events arrive queued in the main thread, never inside a call: a failed
// navigation gives navigateError and then, with a short error page, documentComplete; every other
// navigation or load gives documentComplete once. titleChange (the title, else the location) comes
// just before each documentComplete. A later navigation or load replaces a pending one,
// whose events never come. Main thread only.

#include "platform/browser/html_document.h"
#include "platform/browser/page_fetch.h"

#include <QImage>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Makes the player object of one OBJECT element, parented to the given widget; null for elements it
// does not know. pageUrl resolves relative locations in the element.
using ObjectFactory =
    std::function<QObject *(const ObjectElement &element, const std::string &pageUrl, QWidget *parent)>;

class PageView;

class BrowserControl : public QWidget {
    Q_OBJECT
public:
    explicit BrowserControl(QWidget *parent = nullptr);
    ~BrowserControl() override;

    // "about:blank" gives an empty document; a path starting with '/' names a local file or folder
    // (a folder shows as a list of its entries).
    void navigate(const std::string &url);
    // Replaces the current document's source (its location stays; "about:blank" when none).
    void loadHtml(const std::string &html);
    // Ends a pending navigation; the current document stays.
    void stop();

    int readyState() const { return readyState_; }
    // Null before the first navigation or load.
    const HtmlDocument *document() const { return document_.get(); }
    std::string locationUrl() const { return document_ ? document_->url : std::string(); }
    QTextBrowser *view() const;

    void setObjectFactory(ObjectFactory factory) { factory_ = std::move(factory); }
    void setLoadImages(bool on) { loadImages_ = on; }
    bool loadImages() const { return loadImages_; }
    void setShowBorder(bool on);
    void setShowScrollBars(bool on);
    void setSilent(bool on) { silent_ = on; } // no dialog is ever shown; kept for callers
    bool silent() const { return silent_; }
    // Letters whose Ctrl+letter keys never reach the page ("N": Ctrl+N and Ctrl+Shift+N).
    void setSwallowedCtrlKeys(const std::string &letters) { swallowed_ = letters; }
    void setFetchLimits(const FetchLimits &limits) { limits_ = limits; }

signals:
    void beforeNavigate(const QString &url);
    void documentComplete(const QString &url);
    void navigateError(const QString &url, int status); // HTTP status, or 0 when no answer came
    void titleChange(const QString &title);
    void ctrlKeySwallowed(QChar letter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Job;
    struct Loaded;
    void start(const std::string &url);
    void finish(unsigned generation, std::shared_ptr<Loaded> loaded);
    void complete(std::unique_ptr<HtmlDocument> document, const std::map<std::string, QImage> &images);
    void dropObjects();
    void reapJobs(bool all);

    PageView *view_;
    std::unique_ptr<HtmlDocument> document_;
    std::vector<QObject *> objects_;
    int readyState_ = 0;
    unsigned generation_ = 0;
    ObjectFactory factory_;
    bool loadImages_ = true;
    bool silent_ = false;
    std::string swallowed_ = "N";
    FetchLimits limits_;
    std::vector<std::shared_ptr<Job>> jobs_;
};

} // namespace platform
