#include "update/update_servers.h"

#include "foundation/data_cipher.h"
#include "foundation/shared_routines.h"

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

} // namespace

std::vector<std::string> UpdateServerBases()
{
    std::vector<std::string> hexTexts;
    {
        std::lock_guard lock(serversMutex());
        hexTexts = testServers().empty() ? kBuiltInServers : testServers();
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
