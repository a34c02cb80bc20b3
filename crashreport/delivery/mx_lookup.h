#pragma once

// Looks up the mail exchanger of an address's domain with our own DNS query over UDP, so that a report
// can go straight to the recipient's mail server. Servers are tried in order (the resolv.conf servers,
// then the fixed public one), three attempts each with the time-out attempt x 100 + (total + 150) / 3
// ms. Of the MX answers the one with the lowest preference wins (the first on a tie).
// GetMXServer throws ECrashSocketError "Cannot resolve the "<domain>" MX record." when no server gave
// one. Blocks; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace crashtrap {

struct DnsLookupSettings {
    std::string resolvConfPath = "/etc/resolv.conf";
    uint16_t port = 53;
    std::string fallbackServer = "8.8.8.8"; // empty: none
};

std::string GetMXServer(std::string_view addressOrDomain, uint32_t totalMs,
                        const DnsLookupSettings &settings = {});

// The domain of an address: the text after the first "@", or the whole text.
std::string MailDomain(std::string_view addressOrDomain);

// The query bytes for the domain's MX records (one trailing "." ignored); empty when a label is empty
// or longer than 63 bytes, or the name is longer than 253.
std::string BuildMXQuery(std::string_view domain, uint16_t id = 0x4141);

// The exchange host of the best MX answer of a reply to the query with this id; empty when the reply
// is not that answer, is malformed, or holds no MX record.
std::string ParseMXReply(std::string_view reply, uint16_t id = 0x4141);

} // namespace crashtrap
