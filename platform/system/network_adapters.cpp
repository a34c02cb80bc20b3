#include "platform/system/network_adapters.h"

#include <algorithm>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace platform {
namespace {

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Interfaces that carry the default route (destination 0.0.0.0), from /proc/net/route.
std::set<std::string> interfacesWithGateway()
{
    std::set<std::string> names;
    std::ifstream route("/proc/net/route");
    std::string line;
    std::getline(route, line);
    while (std::getline(route, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        if (fields >> name >> destination >> gateway && destination == "00000000" && gateway != "00000000")
            names.insert(name);
    }
    return names;
}

struct Entry {
    NetworkAdapter adapter;
    bool physical = false;
    unsigned index = 0;
};

} // namespace

std::vector<NetworkAdapter> networkAdapters()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    const std::set<std::string> gateways = interfacesWithGateway();
    std::vector<Entry> entries;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto *ll = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
        if (ll->sll_halen == 0)
            continue;
        Entry e;
        e.adapter.name = a->ifa_name;
        const std::string sys = "/sys/class/net/" + e.adapter.name;
        if (ll->sll_hatype == ARPHRD_ETHER)
            e.adapter.type = exists(sys + "/wireless") ? kAdapterTypeWireless : kAdapterTypeEthernet;
        int length = std::min<int>(ll->sll_halen, 8);
        e.adapter.address.assign(ll->sll_addr, ll->sll_addr + length);
        e.adapter.hasGateway = gateways.count(e.adapter.name) > 0;
        e.physical = exists(sys + "/device");
        e.index = static_cast<unsigned>(ll->sll_ifindex);
        entries.push_back(std::move(e));
    }
    freeifaddrs(list);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.physical != b.physical ? a.physical : a.index < b.index;
    });
    std::vector<NetworkAdapter> adapters;
    for (auto &e : entries)
        adapters.push_back(std::move(e.adapter));
    return adapters;
}

} // namespace platform
