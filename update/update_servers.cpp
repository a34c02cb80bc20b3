#include "update/update_servers.h"

#include "foundation/data_cipher.h"
#include "foundation/shared_routines.h"

#include <mutex>

namespace ferlio {
namespace {

// No update servers are run for this program yet: the slots name hosts that can never resolve
// ("http://update.ferlio.invalid/", ... ), so an update check ends quietly without a report.
const std::vector<std::string> kBuiltInServers = {
    "13AF2912E46356196B603632DCD1028C567D43461F4DDE5631241DAAC29D8D91",
    "13AF2912E4635619CCEF4BD8076D7D693AAA78DFAB43A83DB14479E80F0DD9F3",
    "730FDCB9C88E16CAFEA68CD4B1F1341E567D43461F4DDE5637E3B90BF86C20E8583C9359094466D0",
    "13AF2912E46356191869F4C81AF491413AAA78DFAB43A83DB14479E80F0DD9F3",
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

void SetUpdateServersForTesting(std::vector<std::string> encipheredHex)
{
    std::lock_guard lock(serversMutex());
    testServers() = std::move(encipheredHex);
}

} // namespace ferlio
