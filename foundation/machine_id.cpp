/*
 * Turns the hardware address of one adapter into text and keeps it for the run. GetMachineId holds
 * the lock while it fills the cache through MachineIdFromAdapters, which lets chooseAdapter pick
 * the adapter and then scrambles its bytes. An empty cache text means "not computed yet".
 */
#include "foundation/machine_id.h"

#include <algorithm>
#include <mutex>

namespace ferlio {
namespace {

constexpr unsigned char machineIdKey[6] = {0x3b, 0x7e, 0xa1, 0x52, 0x0d, 0xc9};

std::mutex cacheMutex;
std::string cachedId;

// The result points into the given list and is valid only as long as that list is unchanged.
const platform::NetworkAdapter *chooseAdapter(const std::vector<platform::NetworkAdapter> &adapters)
{
    auto isEthernet = [](const platform::NetworkAdapter &a) {
        return a.type == platform::kAdapterTypeEthernet;
    };
    for (const auto &a : adapters)
        if (isEthernet(a) && a.hasGateway)
            return &a;
    if (adapters.size() > 1) {
        auto it = std::find_if(adapters.begin(), adapters.end(), isEthernet);
        if (it != adapters.end())
            return &*it;
    }
    return adapters.empty() ? nullptr : &adapters.front();
}

} // namespace

std::string MachineIdFromAdapters(const std::vector<platform::NetworkAdapter> &adapters)
{
    const platform::NetworkAdapter *adapter = chooseAdapter(adapters);
    if (!adapter || adapter->address.empty())
        return {};
    unsigned char buffer[8] = {};
    // A longer address is cut to 8 bytes, so the id has at most 16 digits.
    size_t length = std::min<size_t>(adapter->address.size(), 8);
    std::copy_n(adapter->address.begin(), length, buffer);
    static const char digits[] = "0123456789ABCDEF";
    std::string id;
    for (size_t i = 0; i < length; ++i) {
        // The key repeats after six bytes: byte 6 uses key byte 0 again. A first byte of 0x10
        // gives 0x10 ^ 0x3b = 0x2b, written "2B".
        unsigned char b = buffer[i] ^ machineIdKey[i % 6];
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

std::string GetMachineId()
{
    std::lock_guard lock(cacheMutex);
    if (cachedId.empty())
        cachedId = MachineIdFromAdapters(platform::networkAdapters());
    return cachedId;
}

void ResetMachineIdForTesting()
{
    std::lock_guard lock(cacheMutex);
    cachedId.clear();
}

} // namespace ferlio
