#include "crashreport/delivery/mx_lookup.h"

#include "crashreport/os/crash_client_socket.h"
#include "crashreport/os/dns_servers.h"

#include <optional>
#include <vector>

namespace crashtrap {

namespace {

constexpr uint16_t kTypeMX = 15;
constexpr uint16_t kClassIN = 1;
constexpr std::size_t kHeaderBytes = 12;
constexpr int kMaxPointerJumps = 32;
constexpr std::size_t kMaxNameBytes = 255;
constexpr int kAttemptsPerServer = 3;

uint16_t Read16(std::string_view bytes, std::size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                 static_cast<unsigned char>(bytes[at + 1]));
}

void Append16(std::string &out, uint16_t value)
{
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

// Reads the (possibly compressed) name at `at`; `next` gets the offset after it in place.
// Empty optional for a malformed name: labels past the end, a pointer loop, an overlong name.
std::optional<std::string> ReadName(std::string_view message, std::size_t at, std::size_t *next)
{
    std::string name;
    int jumps = 0;
    bool jumped = false;
    for (;;) {
        if (at >= message.size())
            return std::nullopt;
        auto length = static_cast<unsigned char>(message[at]);
        if (length >= 0xC0) {
            if (at + 1 >= message.size() || ++jumps > kMaxPointerJumps)
                return std::nullopt;
            if (!jumped && next)
                *next = at + 2;
            jumped = true;
            at = Read16(message, at) & 0x3FFF;
            continue;
        }
        if (length > 63)
            return std::nullopt;
        if (length == 0) {
            if (!jumped && next)
                *next = at + 1;
            return name;
        }
        if (at + 1 + length > message.size())
            return std::nullopt;
        if (!name.empty())
            name += '.';
        name.append(message.substr(at + 1, length));
        if (name.size() > kMaxNameBytes)
            return std::nullopt;
        at += 1 + length;
    }
}

std::vector<std::string> ServersToAsk(const DnsLookupSettings &settings)
{
    std::vector<std::string> servers = ReadDnsServers(settings.resolvConfPath);
    if (!settings.fallbackServer.empty())
        servers.push_back(settings.fallbackServer);
    return servers;
}

std::string AskServer(const std::string &server, uint16_t port, uint32_t timeoutMs, const std::string &query)
{
    TCrashClientSocket socket(server, timeoutMs, false, port);
    socket.Connect();
    if (socket.SendBuffer(query.data(), query.size()) != query.size())
        return {};
    std::string reply;
    socket.WaitForData(reply);
    return ParseMXReply(reply);
}

} // namespace

std::string MailDomain(std::string_view addressOrDomain)
{
    auto at = addressOrDomain.find('@');
    return std::string(at == std::string_view::npos ? addressOrDomain : addressOrDomain.substr(at + 1));
}

std::string BuildMXQuery(std::string_view domain, uint16_t id)
{
    if (domain.ends_with('.'))
        domain.remove_suffix(1);
    if (domain.empty() || domain.size() > 253)
        return {};
    std::string query;
    Append16(query, id);
    Append16(query, 0x0100); // recursion desired
    Append16(query, 1);
    Append16(query, 0);
    Append16(query, 0);
    Append16(query, 0);
    std::size_t start = 0;
    for (;;) {
        auto dot = domain.find('.', start);
        auto label =
            domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63)
            return {};
        query += static_cast<char>(label.size());
        query.append(label);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    query += '\0';
    Append16(query, kTypeMX);
    Append16(query, kClassIN);
    return query;
}

std::string ParseMXReply(std::string_view reply, uint16_t id)
{
    if (reply.size() < kHeaderBytes || Read16(reply, 0) != id)
        return {};
    const bool isResponse = static_cast<unsigned char>(reply[2]) & 0x80;
    const int rcode = static_cast<unsigned char>(reply[3]) & 0x0F;
    if (!isResponse || rcode != 0)
        return {};
    const uint16_t questions = Read16(reply, 4);
    const uint16_t answers = Read16(reply, 6);

    std::size_t at = kHeaderBytes;
    for (uint16_t i = 0; i < questions; ++i) {
        if (!ReadName(reply, at, &at) || at + 4 > reply.size())
            return {};
        at += 4;
    }
    std::string best;
    uint16_t bestPreference = 0;
    for (uint16_t i = 0; i < answers; ++i) {
        if (!ReadName(reply, at, &at) || at + 10 > reply.size())
            break;
        const uint16_t type = Read16(reply, at);
        const uint16_t rdLength = Read16(reply, at + 8);
        const std::size_t data = at + 10;
        if (data + rdLength > reply.size())
            break;
        at = data + rdLength;
        if (type != kTypeMX || rdLength < 3)
            continue;
        const uint16_t preference = Read16(reply, data);
        auto exchange = ReadName(reply, data + 2, nullptr);
        if (!exchange)
            break;
        // An empty exchange (a "null MX") names no mail server.
        if (!exchange->empty() && (best.empty() || preference < bestPreference)) {
            best = *exchange;
            bestPreference = preference;
        }
    }
    return best;
}

std::string GetMXServer(std::string_view addressOrDomain, uint32_t totalMs, const DnsLookupSettings &settings)
{
    const std::string domain = MailDomain(addressOrDomain);
    const std::string query = BuildMXQuery(domain);
    if (!query.empty()) {
        for (const std::string &server : ServersToAsk(settings)) {
            for (int attempt = 0; attempt < kAttemptsPerServer; ++attempt) {
                const uint32_t timeoutMs = attempt * 100 + (totalMs + 150) / 3;
                try {
                    std::string host = AskServer(server, settings.port, timeoutMs, query);
                    if (!host.empty())
                        return host;
                } catch (const ECrashSocketError &) {
                    // one server failing is only a reason to try again
                }
            }
        }
    }
    throw ECrashSocketError("Cannot resolve the \"" + domain + "\" MX record.");
}

} // namespace crashtrap
