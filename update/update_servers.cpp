#include "update/update_servers.h"

#include "foundation/data_cipher.h"
#include "foundation/shared_routines.h"
#include "platform/net/url_parts.h"

#include <algorithm>
#include <atomic>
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

std::string &testKey()
{
    static std::string key;
    return key;
}

// An http or ftp location whose host, as the transfer will read it, is a numeric address
// 127.x.y.z; a user part is refused too, as it only serves to hide the host.
bool isLoopbackBase(const std::string &base)
{
    const auto parts = platform::parseUrl(base);
    return parts && (parts->scheme == "http" || parts->scheme == "ftp") && parts->user.empty() &&
           platform::isLoopbackIPv4(parts->host);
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

std::string loopbackKeyFromEnvironment()
{
    const char *value = std::getenv("FERLIO_LOOPBACK_UPDATE_KEY");
    return value ? value : "";
}

} // namespace

std::string UpdatePublicKey()
{
    {
        std::lock_guard lock(serversMutex());
        if (!testServers().empty())
            return testKey();
    }
    // The loopback key never stands beside the build's servers: only local sites are signed with it.
    if (!loopbackServersFromEnvironment().empty())
        return loopbackKeyFromEnvironment();
    return FERLIO_UPDATE_KEY;
}

std::atomic<bool> unsignedForTesting {false};

bool UnsignedUpdatesAllowed()
{
    return FERLIO_UPDATE_UNSIGNED != 0 || unsignedForTesting.load();
}

void AllowUnsignedUpdatesForTesting(bool allow)
{
    unsignedForTesting = allow;
}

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

void SetUpdateServersForTesting(std::vector<std::string> encipheredHex, std::string publicKey)
{
    std::lock_guard lock(serversMutex());
    testServers() = std::move(encipheredHex);
    testKey() = std::move(publicKey);
}

} // namespace ferlio
