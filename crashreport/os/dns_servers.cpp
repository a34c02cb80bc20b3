/*
 * Reads the file line by line and collects the second word of the "nameserver" lines, ignoring
 * whatever follows it.
 */
#include "crashreport/os/dns_servers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <sstream>

namespace crashtrap {

std::vector<std::string> ReadDnsServers(const std::string &resolvConfPath)
{
    std::vector<std::string> servers;
    std::ifstream file(resolvConfPath);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword, address;
        if (!(words >> keyword >> address) || keyword != "nameserver")
            continue;
        in_addr parsed {};
        // inet_pton returns 1 just for a complete dotted IPv4 address, so IPv6 servers and
        // malformed entries drop out here.
        if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || address == "0.0.0.0")
            continue;
        if (std::find(servers.begin(), servers.end(), address) == servers.end())
            servers.push_back(address);
    }
    return servers;
}

} // namespace crashtrap
