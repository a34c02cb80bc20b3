#pragma once

// TDropURLFilesTarget: a drop target for a web location or local files. A drop gives either a URL
// with a title (from a link, from text, or from a dropped Internet shortcut ".url" or desktop link
// ".desktop" file) or a list
// of local file names, read by the OnDrop handler. Linux drags carry locations as
// "text/x-moz-url" (URL, newline, title) or "text/uri-list", text as "text/plain", and files as
// the file: entries of "text/uri-list". Main thread only.

#include "foundation/controls/drop_target.h"

#include <QStringList>

#include <optional>
#include <string>

namespace ferlio {

struct InternetShortcut {
    QString url;
    QString title;
};

// The URL of an Internet shortcut file's [InternetShortcut] section and the file's base name; nothing
// when the file cannot be read or has no URL there. A Linux desktop's link file (".desktop", its
// [Desktop Entry] URL=) stands for a shortcut, titled by its Name= when it has one.
std::optional<InternetShortcut> ReadInternetShortcut(const QString &path);
bool IsDesktopLinkFile(const QString &path);

class TDropURLFilesTarget : public TDropTarget {
    Q_OBJECT
public:
    // Locations longer than this are refused, with a log line.
    static constexpr qsizetype kMaxUrlLength = 16 * 1024;

    explicit TDropURLFilesTarget(QObject *owner = nullptr);

    // What the last drop carried; empty when it carried the other kind.
    QString URL;
    QString Title;
    QStringList Files;

    // Extracts a URL or files from data into the fields above; false when it holds neither.
    bool Extract(const QMimeData *data);

protected:
    bool CanUseData(const QMimeData *data) override;
    bool FetchData(const QMimeData *data) override { return Extract(data); }
    void ClearData() override;
};

} // namespace ferlio
