/*
 * Turns what a drag carries into either one location with a title or a list of local file names.
 * CanUseData is a cheap test for something usable, while Extract does the reading and fills URL,
 * Title and Files after clearing them. Extract tries local files first, then the "text/x-moz-url"
 * format, then other URLs, then plain text. A first file that is an Internet shortcut or desktop
 * link is opened through ReadInternetShortcut and replaced by the location inside it.
 */
#include "foundation/controls/drop_url_files_target.h"

#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/text/line_list.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace ferlio {

namespace {

constexpr std::uintmax_t kMaxShortcutBytes = 64 * 1024;

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

// "text/x-moz-url": UTF-16 "URL\ntitle".
bool fromMozUrl(const QMimeData *data, QString &url, QString &title)
{
    const QByteArray bytes = data->data("text/x-moz-url");
    if (bytes.size() < 2)
        return false;
    // The length counts 16-bit units, so an odd last byte is left out and no terminator is needed.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    const QStringList lines = text.split('\n');
    url = lines.value(0).trimmed();
    // value(1) gives an empty string when there is no second line, so a drag without a title still
    // succeeds.
    title = lines.value(1).trimmed();
    return !url.isEmpty();
}

QString firstRemoteUrl(const QMimeData *data)
{
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile() && url.isValid())
            return url.toString();
    }
    return {};
}

QString firstLine(const QString &text)
{
    // Trimming also takes off the '\r' that splitting CRLF text at '\n' leaves behind.
    for (const QString &line : text.split('\n')) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return {};
}

} // namespace

std::optional<InternetShortcut> ReadInternetShortcut(const QString &path)
{
    const bool desktopLink = IsDesktopLinkFile(path);
    const auto bytes = platform::readFile(path.toStdString(), kMaxShortcutBytes);
    if (!bytes)
        return std::nullopt;
    const QString section = desktopLink ? "[Desktop Entry]" : "[InternetShortcut]";
    bool inSection = false;
    QString url, name;
    for (const std::string &line : platform::splitLines(*bytes)) {
        const QString text = QString::fromStdString(line).trimmed();
        if (!inSection) {
            inSection = text.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        // The next section header ends the search, so a Name= or URL= of a later section cannot be
        // taken for this one's.
        if (text.startsWith('['))
            break;
        // The first non-empty URL= wins. Name= must match exactly, so a translated "Name[de]="
        // line is passed over.
        if (url.isEmpty() && text.startsWith("URL=", Qt::CaseInsensitive))
            url = text.mid(4);
        else if (desktopLink && name.isEmpty() && text.startsWith("Name="))
            name = text.mid(5).trimmed();
        if (!url.isEmpty() && (!desktopLink || !name.isEmpty()))
            break;
    }
    if (url.isEmpty())
        return std::nullopt;
    // completeBaseName cuts just the last suffix: "a.b.url" gives the title "a.b".
    return InternetShortcut {url, name.isEmpty() ? QFileInfo(path).completeBaseName() : name};
}

bool IsDesktopLinkFile(const QString &path)
{
    return path.endsWith(".desktop", Qt::CaseInsensitive);
}

TDropURLFilesTarget::TDropURLFilesTarget(QObject *owner) : TDropTarget(owner)
{
    Dragtypes = dtLink;
    GetDataOnEnter = true;
}

// Accepting here does not promise a result: blank text passes hasText, yet Extract returns false
// for it.
bool TDropURLFilesTarget::CanUseData(const QMimeData *data)
{
    return !localFiles(data).isEmpty() || data->hasFormat("text/x-moz-url") ||
           !firstRemoteUrl(data).isEmpty() || data->hasText();
}

void TDropURLFilesTarget::ClearData()
{
    URL.clear();
    Title.clear();
    Files.clear();
}

bool TDropURLFilesTarget::Extract(const QMimeData *data)
{
    ClearData();
    const QStringList files = localFiles(data);
    if (!files.isEmpty()) {
        if (files.first().endsWith(".url", Qt::CaseInsensitive) || IsDesktopLinkFile(files.first())) {
            if (const auto shortcut = ReadInternetShortcut(files.first())) {
                URL = shortcut->url;
                Title = shortcut->title;
            }
        }
        // A shortcut without a location arrives as the file it is.
        if (URL.isEmpty()) {
            // This path leaves before the length check and the title fallback, so URL and Title
            // stay empty.
            Files = files;
            return true;
        }
    } else if (!fromMozUrl(data, URL, Title)) {
        URL = firstRemoteUrl(data);
        if (URL.isEmpty() && data->hasText())
            URL = firstLine(data->text());
    }
    // Applies to locations from every source: 16384 characters pass, 16385 are refused. The log
    // gets the length, not the text.
    if (URL.size() > kMaxUrlLength) {
        WriteLog("Dropped location refused: " + std::to_string(URL.size()) + " characters", true);
        ClearData();
        return false;
    }
    if (Title.isEmpty())
        Title = URL;
    return !URL.isEmpty();
}

} // namespace ferlio
