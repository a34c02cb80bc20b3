#pragma once

// A stable id of this machine, sent with update requests: the hardware address of one network
// adapter, scrambled with a fixed key, as upper-case hexadecimal digits (12 for a 6-byte
// address). Computed once per run and cached; empty when no adapter can be read (and then tried
// again on the next call). Any thread may call.

#include "platform/system/network_adapters.h"

#include <string>
#include <vector>

namespace ferlio {

std::string GetMachineId();

// The id for a given adapter list: the first Ethernet adapter with a gateway; else, when there
// are several adapters, the first Ethernet adapter; else the first adapter. Empty for an empty
// list.
std::string MachineIdFromAdapters(const std::vector<platform::NetworkAdapter> &adapters);

void ResetMachineIdForTesting();

} // namespace ferlio
