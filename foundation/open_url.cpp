/*
 * Checks a location and passes it on to be opened. OpenURL asks IsOpenableLocation first, which
 * tests absolute paths on disk and everything else by scheme; OpenWebLocation puts a narrower test
 * in front and then goes through OpenURL, so both tests apply. A refusal is logged as an error and
 * returns false. The hand-over goes to the replacement function if one is set, otherwise to
 * xdg-open.
 */
#include "foundation/open_url.h"

#include "foundation/log.h"
#include "platform/process/processes.h"
#include "platform/text/ascii_text.h"

#include <QCursor>
#include <QGuiApplication>
#include <sys/stat.h>

namespace ferlio {
namespace {

std::function<bool(const std::string &)> &openerRef()
{
    // A local static is built at the first call, so it is ready however early that comes.
    static std::function<bool(const std::string &)> opener;
    return opener;
}

bool hasAllowedScheme(const std::string &location)
{
    size_t colon = location.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = platform::lowerAscii(location.substr(0, colon));
    // Parameters of a mail link can attach local files.
    if (scheme == "mailto")
        return colon + 1 < location.size() && location.find('?') == std::string::npos;
    bool web = scheme == "http" || scheme == "https" || scheme == "ftp";
    return web && location.compare(colon, 3, "://") == 0 && colon + 3 < location.size();
}

bool isWebLocation(const std::string &location)
{
    const size_t colon = location.find("://");
    if (colon == std::string::npos || colon + 3 >= location.size())
        return false;
    const std::string scheme = platform::lowerAscii(location.substr(0, colon));
    return scheme == "http" || scheme == "https";
}

bool hasControlCharacters(const std::string &text)
{
    // Read as unsigned, UTF-8 bytes from 0x80 up pass; as negative values they would count as
    // below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Qt stacks override cursors, so each set needs exactly one restore. active_ records whether one
// was set, which happens only with a GUI application.
class WaitCursor {
public:
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            active_ = true;
        }
    }
    ~WaitCursor()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool active_ = false;
};

} // namespace

bool IsOpenableLocation(const std::string &location)
{
    if (location.empty() || hasControlCharacters(location))
        return false;
    if (location[0] == '/') {
        struct stat st {};
        // stat follows symbolic links, so the target's kind decides; devices, pipes and sockets
        // are refused.
        return stat(location.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    }
    return hasAllowedScheme(location);
}

bool OpenURL(const std::string &location)
{
    if (!IsOpenableLocation(location)) {
        WriteLog("OpenURL refused \"" + location + "\"", true);
        return false;
    }
    // Lives until the function returns, so it covers both ways of handing over.
    WaitCursor cursor;
    if (openerRef())
        return openerRef()(location);
    return platform::startDetached("xdg-open", {location});
}

bool OpenWebLocation(const std::string &location)
{
    if (!isWebLocation(location) || hasControlCharacters(location)) {
        WriteLog("OpenWebLocation refused \"" + location + "\"", true);
        return false;
    }
    return OpenURL(location);
}

void SetUrlOpenerForTesting(std::function<bool(const std::string &)> opener)
{
    openerRef() = std::move(opener);
}

} // namespace ferlio
