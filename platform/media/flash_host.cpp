/*
 * Keeps one movie object inside a widget. A location text is checked, its query becomes the
 * parameters of a new FlashMovie, and that movie plays through the session owned here. Requests go
 * down through CallFunction and are answered at once; the movie's own calls come up through its
 * outgoing signal and leave as FlashCall. The session outlives each movie, so a change of movie
 * keeps the same player core.
 */
#include "platform/media/flash_host.h"

#include "platform/media/flash_movie.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>
#include <map>
#include <stdexcept>

namespace platform {
namespace {

// What the program asks of the movie, for a developer:
// QT_LOGGING_RULES="platform.flash.requests.debug=true" shows it.
Q_LOGGING_CATEGORY(flashRequests, "platform.flash.requests", QtInfoMsg)

std::map<std::string, std::string> movieParameters(const std::string &query)
{
    std::map<std::string, std::string> parameters;
    // Splitting comes before percent-decoding, so an encoded %26 stays inside its value instead of
    // starting a new pair. Only the first '=' separates: "url=a?b=c" gives key "url" and value
    // "a?b=c".
    for (const QString &pair : QString::fromStdString(query).split('&', Qt::SkipEmptyParts)) {
        auto eq = pair.indexOf('=');
        QString key = eq < 0 ? pair : pair.left(eq);
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        std::string decoded = QUrl::fromPercentEncoding(value.toUtf8()).toStdString();
        // emplace keeps the first value when a key is repeated.
        parameters.emplace(key.toStdString(), decoded);
    }
    return parameters;
}

} // namespace

FlashHost *FlashHost::create(QWidget *parent)
{
    auto session = MediaSession::create(false);
    if (!session)
        return nullptr;
    return new FlashHost(std::move(session), parent);
}

FlashHost::FlashHost(std::unique_ptr<MediaSession> session, QWidget *parent)
    : QWidget(parent), session_(std::move(session))
{
    setAutoFillBackground(true);
    SetBackgroundColor(backgroundColor_);
}

FlashHost::~FlashHost()
{
    // Must happen here: the movie's destructor uses the session, and QWidget would delete its
    // children only after session_ is gone.
    delete player_;
}

void FlashHost::SetBackgroundColor(int color)
{
    backgroundColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(color)));
    setPalette(p);
}

void FlashHost::SetMovie(const std::string &movie)
{
    // The old movie goes before any check, so an unload or a throw below leaves none loaded.
    delete player_;
    player_ = nullptr;
    movie_ = movie;
    const std::string scheme = "file://";
    if (movie.empty() || movie == scheme)
        return;
    auto query = movie.find('?');
    std::string path = movie.substr(0, query);
    if (path.rfind(scheme, 0) == 0)
        path = path.substr(scheme.size());
    if (!QFileInfo(QString::fromStdString(path)).isFile())
        throw std::runtime_error("movie not found: " + path);
    auto parameters = movieParameters(query == std::string::npos ? std::string() : movie.substr(query + 1));
    player_ = new FlashMovie(*session_, parameters, this);
    connect(player_, &FlashMovie::outgoing, this, &FlashHost::FlashCall);
}

std::string FlashHost::CallFunction(const std::string &request)
{
    qCDebug(flashRequests).noquote() << QString::fromStdString(request);
    if (!player_)
        throw std::runtime_error("no movie loaded");
    return player_->call(request);
}

} // namespace platform
