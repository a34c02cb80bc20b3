#pragma once

// The machine's DNS servers, in place of the Windows network-parameters call: the IPv4 "nameserver"
// lines of a resolv.conf file, in order, without "0.0.0.0" and without repeats. A missing or
// unreadable file gives an empty list. Any thread.

#include <string>
#include <vector>

namespace crashtrap {

inline constexpr const char *kResolvConfPath = "/etc/resolv.conf";

std::vector<std::string> ReadDnsServers(const std::string &resolvConfPath = kResolvConfPath);

} // namespace crashtrap
