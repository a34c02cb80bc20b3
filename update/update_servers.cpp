#include "update/update_servers.h"

#include "foundation/data_cipher.h"
#include "foundation/shared_routines.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace ferlio {
namespace {

// The build's FERLIO_UPDATE_SERVERS, enciphered at build time; none by default, and then an
// update check ends without a report.
const std::vector<std::string> kBuiltInServers = {
#include "update_server_slots.inc"
};

std::mutex &serversMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string> &testServers()
{
    static std::vector<std::string> servers;
    return servers;
}

// "http://" or "ftp://" and a numeric address 127.x.y.z.
bool isLoopbackBase(const std::string &base)
{
    const std::size_t scheme = base.rfind("http://", 0) == 0 ? 7 : base.rfind("ftp://", 0) == 0 ? 6 : 0;
    if (scheme == 0)
        return false;
    const std::string host = base.substr(scheme, base.find_first_of(":/", scheme) - scheme);
    return host.rfind("127.", 0) == 0 && std::count(host.begin(), host.end(), '.') == 3 &&
           host.find_first_not_of("0123456789.") == std::string::npos;
}

// FERLIO_LOOPBACK_UPDATE_SERVERS: up to four bases separated by ';', taken in place of the built-in
// ones only when every one is an HTTP or FTP location on this machine (127.0.0.0/8), so that the
// journeys of the real program can run against local servers and nothing else can be named.
std::vector<std::string> loopbackServersFromEnvironment()
{
    const char *value = std::getenv("FERLIO_LOOPBACK_UPDATE_SERVERS");
    std::vector<std::string> hexTexts;
    if (!value || !*value)
        return hexTexts;
    const std::string text = value;
    for (std::size_t at = 0; at <= text.size() && hexTexts.size() < 4;) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::string base = text.substr(at, end - at);
        at = end + 1;
        if (!isLoopbackBase(base))
            return {};
        hexTexts.push_back(EncipherServerBase(base));
    }
    return hexTexts;
}

} // namespace

std::vector<std::string> UpdateServerBases()
{
    const std::vector<std::string> loopback = loopbackServersFromEnvironment();
    std::vector<std::string> hexTexts;
    {
        std::lock_guard lock(serversMutex());
        hexTexts = !testServers().empty() ? testServers() : !loopback.empty() ? loopback : kBuiltInServers;
    }
    std::vector<std::string> bases;
    for (const std::string &hex : hexTexts)
        bases.push_back(DecryptStrDefault(HexToStr(hex)));
    return bases;
}

std::string EncipherServerBase(const std::string &base)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : EncryptStrDefault(base)) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

void SetUpdateServersForTesting(std::vector<std::string> encipheredHex)
{
    std::lock_guard lock(serversMutex());
    testServers() = std::move(encipheredHex);
}

} // namespace ferlio
