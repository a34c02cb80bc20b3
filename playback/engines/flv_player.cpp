#include "playback/engines/flv_player.h"

#include "foundation/app_paths.h"
#include "foundation/shared_routines.h"
#include "platform/media/flash_host.h"

#include <QLoggingCategory>
#include <QVBoxLayout>
#include <cstdlib>
#include <exception>

namespace ferlio {
namespace {

// The movie's calls, for a developer: QT_LOGGING_RULES="ferlio.flash.debug=true" shows them.
Q_LOGGING_CATEGORY(flashCalls, "ferlio.flash", QtInfoMsg)

// The integer of a text; 0 when it is not a number.
int toInt(const std::string &text)
{
    char *end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' ? 0 : static_cast<int>(value);
}

// The text between the first "<string>" and the following "</string>".
std::string firstString(const std::string &request)
{
    auto begin = request.find("<string>");
    if (begin == std::string::npos)
        return {};
    begin += 8;
    auto end = request.find("</string>", begin);
    return request.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

} // namespace

TFlvPlayer::TFlvPlayer(QWidget *hostPanel) : TPlayer(hostPanel)
{
    Reset();
    setVisible(true);
    Flash = platform::FlashHost::create(this);
    if (!Flash)
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Flash);
    Flash->show();
    Flash->SetBackgroundColor(0);
    Flash->SetAllowFullScreen("true");
    connect(Flash, &platform::FlashHost::FlashCall, this, &TFlvPlayer::FlashCall);
}

TFlvPlayer::~TFlvPlayer()
{
    if (Flash) {
        disconnect(Flash, nullptr, this, nullptr);
        delete Flash;
    }
}

void TFlvPlayer::Reset()
{
    MovieState = -1;
    BitRateCache = -1;
    VideoWidth = 0;
    VideoHeight = 0;
    MovieHasVideo = false;
    Duration = 0;
}

std::string TFlvPlayer::CallMovie(const std::string &function, const std::string &arguments)
{
    if (!Flash)
        return {};
    std::string request = "<invoke name=\"" + function + "\" returntype=\"xml\">" + "<arguments>" +
                          arguments + "</arguments>" + "</invoke>";
    try {
        return Flash->CallFunction(request);
    } catch (const std::exception &) {
        return {};
    }
}

std::string TFlvPlayer::GetMovieProperty(const std::string &name)
{
    if (!Ready())
        return {};
    std::string reply = CallMovie("getProperty", "<string>" + name + "</string>");
    auto open = reply.find('>');
    if (open == std::string::npos)
        return {};
    auto close = reply.find('<', open + 1);
    return reply.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

int TFlvPlayer::MoviePropertyInt(const std::string &name)
{
    return toInt(GetMovieProperty(name));
}

void TFlvPlayer::SetBalance(int balance)
{
    Balance = balance;
}

void TFlvPlayer::SetVolume(int volume)
{
    Volume = volume;
    if (Ready())
        CallMovie("handleCmd", "<string>VOLUME</string><number>" + std::to_string(volume) + "</number>");
}

void TFlvPlayer::SetMute(bool mute)
{
    Mute = mute;
    if (Ready())
        CallMovie("handleCmd", std::string("<string>MUTE</string>") + (mute ? "<true/>" : "<false/>"));
}

int TFlvPlayer::GetPosition()
{
    return Ready() ? MoviePropertyInt("PLAYPOSTIME") : 0;
}

void TFlvPlayer::SetPosition(int positionMs)
{
    // Well-formed XML: the number element closes without a stray parenthesis.
    if (Ready())
        CallMovie("handleCmd",
                  "<string>STOP</string><number>" + std::to_string(positionMs / 1000) + "</number>");
}

std::string TFlvPlayer::MovieLocation(const std::string &location)
{
    if (location.empty())
        return {};
    std::string movie = "file://" + AppPath() + "Script/fesf8.dat";
    if (location[0] == '?')
        return movie + location;
    const std::string separator = "v=.flv&";
    auto at = location.find(separator);
    if (at != std::string::npos && at + separator.size() < location.size())
        return movie + "?" + location.substr(at + separator.size());
    return movie + "?url=" + URLEncode(location.substr(0, at));
}

void TFlvPlayer::SetUrl(const std::string &location)
{
    if (location.empty())
        return;
    Url = location;
    std::string movie = MovieLocation(location);
    if (!Flash)
        return;
    if (Flash->Movie() == movie)
        Flash->SetMovie("file://");
    Flash->SetMovie(movie);
}

int TFlvPlayer::GetBitRate()
{
    if (BitRateCache < 1)
        BitRateCache = MoviePropertyInt("DATARATE") * 1000;
    return BitRateCache;
}

int TFlvPlayer::GetBufferingProgress()
{
    return MoviePropertyInt("BUFFERING_PROGRESS");
}

int TFlvPlayer::GetClipHeight()
{
    return VideoHeight;
}

int TFlvPlayer::GetClipWidth()
{
    return VideoWidth;
}

bool TFlvPlayer::GetFullScreen()
{
    return false;
}

void TFlvPlayer::SetFullScreen(bool) {}

bool TFlvPlayer::CanPause()
{
    return MovieState == psPlaying;
}

void TFlvPlayer::Play()
{
    if (!Ready())
        return;
    if (MovieState == psPaused)
        CallMovie("handleCmd", "<string>RESUME</string>");
    else
        SetUrl(Url);
}

void TFlvPlayer::Pause()
{
    if (Ready())
        CallMovie("handleCmd", "<string>PAUSE</string>");
}

void TFlvPlayer::Stop()
{
    if (!Ready())
        return;
    CallMovie("handleCmd", "<string>STOP</string>");
    if (Flash)
        Flash->SetMovie("file://");
    Reset();
}

void TFlvPlayer::Next() {}

void TFlvPlayer::Previous() {}

bool TFlvPlayer::IsAvailable()
{
    return Flash != nullptr;
}

bool TFlvPlayer::HasVideo()
{
    return MovieHasVideo;
}

void TFlvPlayer::RefreshLayout()
{
    if (Flash)
        Flash->resize(Flash->width() + 1, Flash->height());
}

void TFlvPlayer::FlashCall(const QString &requestText)
{
    std::string request = requestText.toStdString();
    qCDebug(flashCalls).noquote() << requestText;
    auto first = request.find('"');
    auto second = first == std::string::npos ? std::string::npos : request.find('"', first + 1);
    std::string name =
        second == std::string::npos ? std::string() : request.substr(first + 1, second - first - 1);
    if (name == "OnStateChange") {
        std::string value = firstString(request);
        char *end = nullptr;
        long state = std::strtol(value.c_str(), &end, 10);
        MovieState = value.empty() || *end != '\0' ? -1 : static_cast<int>(state);
        if (MovieState == 0) {
            SetMute(Mute);
            SetVolume(Volume);
        } else if (MovieState > 0) {
            PostState(MovieState);
        }
    } else if (name == "OnRecvMetaData") {
        Duration = MoviePropertyInt("DURATION");
        MovieHasVideo =
            CallMovie("getProperty", "<string>HASVIDEO</string>").find("true") != std::string::npos;
        if (MovieHasVideo) {
            VideoHeight = MoviePropertyInt("VIDEO_HEIGHT");
            VideoWidth = MoviePropertyInt("VIDEO_WIDTH");
            MovieState = psVideoSize;
            PostState(psVideoSize);
        }
    } else if (name == "OnError") {
        PostState(psEngineError);
    }
}

} // namespace ferlio
