#pragma once

// TInfoBar: the info bar on the main window's face, at the skin's InfoBar rectangle. It shows a
// picture from the update server's list, or loads a page in a browser kept out of sight below the
// window and moved over the bar when the main timer reveals it. A click opens the current entry
// when it is a web location, else the web radio site. Main thread.

#include <QImage>
#include <QLabel>

#include <functional>
#include <string>

namespace ferlio {

class TEmbeddedBrowser;

class TInfoBar : public QLabel {
public:
    // What the bar tells its window; the main timer keeps the list and the countdowns.
    struct Host {
        // The entry shown ("F" and a location, or another kind).
        std::function<std::string()> currentEntry;
        // A page of the product's own sites has loaded.
        std::function<void()> pageLoaded;
        std::function<void()> navigateError;
        std::function<void()> clicked;
    };

    // A child of window.
    TInfoBar(QWidget &window, Host host);

    // Loads file (JPEG or any format Qt reads) into the bar, unless a picture is shown and reload is
    // off; a file that does not load changes nothing.
    void ShowPicture(const std::string &file, bool reload);
    // Loads location in the hidden browser (made on first use).
    void Navigate(const std::string &location);
    // Moves the browser over the bar; false when there is none.
    bool RevealBrowser();
    void Click();

    const QImage &Picture() const { return picture_; }
    std::string CurrentEntry() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Below the window's bottom edge, where it loads unseen.
    void hideBrowser();

    QWidget &window_;
    Host host_;
    QImage picture_;
    TEmbeddedBrowser *browser_ = nullptr;
};

} // namespace ferlio
