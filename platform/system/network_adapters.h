#pragma once

// The machine's network adapters with a hardware address, in the order the machine id looks at
// them: adapters of real devices first, then virtual ones (bridges, veth), each group by interface
// index. The loopback is left out. Types use the Windows adapter type numbers the machine id
// expects: 6 Ethernet, 71 wireless, 1 anything else. Thread-safe.

#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
    std::string name;
    int type = 1;
    std::vector<unsigned char> address; // at most 8 bytes
    bool hasGateway = false;
};

constexpr int kAdapterTypeEthernet = 6;
constexpr int kAdapterTypeWireless = 71;
constexpr int kAdapterTypeOther = 1;

// Empty when the list cannot be read.
std::vector<NetworkAdapter> networkAdapters();

} // namespace platform
