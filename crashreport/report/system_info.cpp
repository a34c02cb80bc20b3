#include "crashreport/report/system_info.h"

#include "crashreport/core/system_services.h"
#include "crashreport/core/system_texts.h"
#include "crashreport/core/text_utils.h"
#include "crashreport/os/loaded_modules.h"

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <langinfo.h>
#include <net/if.h>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace crashtrap {

namespace {

std::string readFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fieldOf(const std::string &text, const std::string &key, char separator)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key)) {
            const auto at = line.find(separator);
            if (at != std::string::npos && TrimBlanks(line.substr(0, at)) == key)
                return std::string(TrimBlanks(line.substr(at + 1)));
        }
    return {};
}

std::string megabytes(const std::string &kilobytes)
{
    if (kilobytes.empty())
        return {};
    const double kb = std::atof(kilobytes.c_str());
    return std::to_string(std::llround(kb / 1024.0)) + " Mb";
}

std::string gigabytes(double bytes)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", bytes / 1073741824.0);
    std::string text = buffer; // "0.##": no trailing zeros
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text + " Gb";
}

std::string baseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parameters()
{
    const std::string raw = readFile("/proc/self/cmdline");
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        args.push_back(raw.substr(start, end - start));
        start = end == std::string::npos ? raw.size() : end + 1;
    }
    std::string text;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const bool quote = args[i].find(' ') != std::string::npos;
        text += (text.empty() ? "" : " ") + (quote ? "\"" + args[i] + "\"" : args[i]);
    }
    return text;
}

std::string processor()
{
    const std::string info = readFile("/proc/cpuinfo");
    const std::string name = fieldOf(info, "model name", ':');
    if (!name.empty())
        return name;
    const std::string family = fieldOf(info, "cpu family", ':');
    const std::string vendor = fieldOf(info, "vendor_id", ':');
    if (!family.empty())
        return "Family " + family + " Model " + fieldOf(info, "model", ':') +
               (vendor.empty() ? "" : " - " + vendor);
    return vendor.empty() ? "Unknown processor" : vendor;
}

void display(TGeneralValues &values)
{
    if (!std::getenv("DISPLAY"))
        return;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    const int screen = DefaultScreen(dpy);
    const int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
    ItemOf(values, TGeneralItem::DisplayMode) = std::to_string(width) + " x " + std::to_string(height) +
                                                ", " + std::to_string(DefaultDepth(dpy, screen)) + " bit";
    const int mm = DisplayHeightMM(dpy, screen);
    if (mm > 0)
        ItemOf(values, TGeneralItem::DisplayDpi) = std::to_string(std::lround(height * 25.4 / mm));
    XCloseDisplay(dpy);
}

std::string videoCard()
{
    char target[512];
    const ssize_t n = ::readlink("/sys/class/drm/card0/device/driver", target, sizeof target - 1);
    if (n <= 0)
        return {};
    const std::string driver = baseName(std::string(target, static_cast<std::size_t>(n)));
    std::string version(TrimBlanks(readFile("/sys/module/" + driver + "/version")));
    const std::string vram(TrimBlanks(readFile("/sys/class/drm/card0/device/mem_info_vram_total")));
    std::string text = driver + " (driver " + version;
    if (!vram.empty())
        return text + " - RAM " + std::to_string(std::atoll(vram.c_str()) >> 20) + " MB)";
    return text + ")";
}

std::string printer()
{
    if (const char *p = std::getenv("PRINTER"); p && *p)
        return p;
    const char *home = std::getenv("HOME");
    for (const std::string &file :
         {std::string(home ? home : "") + "/.cups/lpoptions", std::string("/etc/cups/lpoptions")}) {
        std::istringstream in(readFile(file));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("Default ")) {
                const std::string rest = line.substr(8);
                return rest.substr(0, rest.find(' '));
            }
    }
    return {};
}

std::string language()
{
    static const std::pair<const char *, const char *> kNames[] = {
        {"en", "English"},    {"de", "German"}, {"fr", "French"},    {"it", "Italian"},   {"es", "Spanish"},
        {"pt", "Portuguese"}, {"nl", "Dutch"},  {"ru", "Russian"},   {"pl", "Polish"},    {"cs", "Czech"},
        {"sv", "Swedish"},    {"da", "Danish"}, {"fi", "Finnish"},   {"nb", "Norwegian"}, {"hu", "Hungarian"},
        {"tr", "Turkish"},    {"el", "Greek"},  {"zh", "Chinese"},   {"ja", "Japanese"},  {"ko", "Korean"},
        {"ar", "Arabic"},     {"he", "Hebrew"}, {"uk", "Ukrainian"}, {"ro", "Romanian"}};
    std::string locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char *v = std::getenv(name); v && *v) {
            locale = v;
            break;
        }
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return "English";
    const std::string code = locale.substr(0, locale.find_first_of("_.@"));
    if (code == "C" || code == "POSIX") // C.UTF-8 and the like
        return "English";
    for (const auto &[iso, name] : kNames)
        if (code == iso)
            return name;
    return code;
}

std::string charset()
{
    const std::string locale = [] {
        for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"})
            if (const char *v = std::getenv(name); v && *v)
                return std::string(v);
        return std::string();
    }();
    const auto dot = locale.find('.');
    if (dot == std::string::npos)
        return locale.empty() || locale == "C" || locale == "POSIX" ? "ANSI_X3.4-1968" : "UTF-8";
    return locale.substr(dot + 1, locale.find('@') - dot - 1);
}

std::string hexRouteAddress(const std::string &hex)
{
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    in_addr address {};
    address.s_addr = static_cast<in_addr_t>(value); // /proc/net/route holds network order
    return inet_ntoa(address);
}

void network(TGeneralValues &values)
{
    std::vector<std::string> dns;
    {
        std::istringstream in(readFile("/etc/resolv.conf"));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("nameserver")) {
                const std::string server(TrimBlanks(line.substr(10)));
                if (server.find(':') == std::string::npos)
                    dns.push_back(server);
            }
    }
    std::string route = readFile("/proc/net/route");
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    std::string ip, mask, gateway, dns1, dns2, dhcp;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto text = [](sockaddr *s) {
            return s ? std::string(inet_ntoa(reinterpret_cast<sockaddr_in *>(s)->sin_addr))
                     : std::string("0.0.0.0");
        };
        std::string gw = "0.0.0.0";
        std::istringstream in(route);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string iface, destination, gwHex;
            fields >> iface >> destination >> gwHex;
            if (iface == a->ifa_name && destination == "00000000")
                gw = hexRouteAddress(gwHex);
        }
        const bool leased =
            ::access(("/run/systemd/netif/leases/" + std::to_string(if_nametoindex(a->ifa_name))).c_str(),
                     F_OK) == 0 ||
            ::access(("/var/lib/dhcp/dhclient." + std::string(a->ifa_name) + ".leases").c_str(), F_OK) == 0;
        ip += PaddedIPv4(text(a->ifa_addr)) + " - ";
        mask += PaddedIPv4(text(a->ifa_netmask)) + " - ";
        gateway += PaddedIPv4(gw) + " - ";
        dns1 += PaddedIPv4(dns.size() > 0 ? dns[0] : "0.0.0.0") + " - ";
        dns2 += PaddedIPv4(dns.size() > 1 ? dns[1] : "0.0.0.0") + " - ";
        dhcp += leased ? "ON              - " : "OFF             - ";
    }
    freeifaddrs(list);
    const auto cut = [](std::string s) { return s.ends_with(" - ") ? s.substr(0, s.size() - 3) : s; };
    ItemOf(values, TGeneralItem::IpAddress) = cut(ip);
    ItemOf(values, TGeneralItem::Submask) = cut(mask);
    ItemOf(values, TGeneralItem::Gateway) = cut(gateway);
    ItemOf(values, TGeneralItem::Dns1) = cut(dns1);
    ItemOf(values, TGeneralItem::Dns2) = cut(dns2);
    ItemOf(values, TGeneralItem::Dhcp) = cut(dhcp);
}

} // namespace

std::string PaddedIPv4(const std::string &dotted)
{
    std::vector<std::string> parts;
    SplitText(dotted, ".", parts, true, true);
    if (parts.size() != 4)
        return "000.000.000.000";
    std::string out;
    for (const std::string &p : parts) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%03d", std::atoi(p.c_str()));
        out += (out.empty() ? "" : ".") + std::string(buffer);
    }
    return out;
}

std::string CapabilityPrivileges()
{
    static const char *kNames[] = {"CAP_CHOWN",
                                   "CAP_DAC_OVERRIDE",
                                   "CAP_DAC_READ_SEARCH",
                                   "CAP_FOWNER",
                                   "CAP_FSETID",
                                   "CAP_KILL",
                                   "CAP_SETGID",
                                   "CAP_SETUID",
                                   "CAP_SETPCAP",
                                   "CAP_LINUX_IMMUTABLE",
                                   "CAP_NET_BIND_SERVICE",
                                   "CAP_NET_BROADCAST",
                                   "CAP_NET_ADMIN",
                                   "CAP_NET_RAW",
                                   "CAP_IPC_LOCK",
                                   "CAP_IPC_OWNER",
                                   "CAP_SYS_MODULE",
                                   "CAP_SYS_RAWIO",
                                   "CAP_SYS_CHROOT",
                                   "CAP_SYS_PTRACE",
                                   "CAP_SYS_PACCT",
                                   "CAP_SYS_ADMIN",
                                   "CAP_SYS_BOOT",
                                   "CAP_SYS_NICE",
                                   "CAP_SYS_RESOURCE",
                                   "CAP_SYS_TIME",
                                   "CAP_SYS_TTY_CONFIG",
                                   "CAP_MKNOD",
                                   "CAP_LEASE",
                                   "CAP_AUDIT_WRITE",
                                   "CAP_AUDIT_CONTROL",
                                   "CAP_SETFCAP",
                                   "CAP_MAC_OVERRIDE",
                                   "CAP_MAC_ADMIN",
                                   "CAP_SYSLOG",
                                   "CAP_WAKE_ALARM",
                                   "CAP_BLOCK_SUSPEND",
                                   "CAP_AUDIT_READ",
                                   "CAP_PERFMON",
                                   "CAP_BPF",
                                   "CAP_CHECKPOINT_RESTORE"};
    const std::string status = readFile("/proc/self/status");
    const unsigned long long permitted = std::strtoull(fieldOf(status, "CapPrm", ':').c_str(), nullptr, 16);
    const unsigned long long effective = std::strtoull(fieldOf(status, "CapEff", ':').c_str(), nullptr, 16);
    std::string text;
    for (std::size_t bit = 0; bit < std::size(kNames); ++bit)
        if ((permitted >> bit) & 1) {
            std::string name = kNames[bit];
            name.resize(std::max<std::size_t>(name.size(), 31), ' ');
            text += name + (((effective >> bit) & 1) ? " - ON" : " - OFF") + "\r\n";
        }
    return text;
}

void CollectSystemValues(TGeneralValues &values, std::time_t startTime, std::time_t exceptionTime)
{
    const std::string exe = ExecutableFileName();
    ItemOf(values, TGeneralItem::StartDate) = InternetDate(startTime);
    ItemOf(values, TGeneralItem::NameDescription) = baseName(exe);
    ItemOf(values, TGeneralItem::Parameters) = parameters();
    ItemOf(values, TGeneralItem::UpTime) = FormatDuration(static_cast<long long>(exceptionTime - startTime));
    ItemOf(values, TGeneralItem::Date) = InternetDate(exceptionTime);
    ItemOf(values, TGeneralItem::UserId) = CurrentUserName();
    ItemOf(values, TGeneralItem::UserName) = RegisteredOwner();
    ItemOf(values, TGeneralItem::Privileges) = CapabilityPrivileges();
    ItemOf(values, TGeneralItem::ComputerName) = HostComputerName();

    const std::string memory = readFile("/proc/meminfo");
    auto kb = [&](const char *key) {
        std::string v = fieldOf(memory, key, ':');
        return v.substr(0, v.find(' '));
    };
    ItemOf(values, TGeneralItem::TotalMemory) = megabytes(kb("MemTotal"));
    ItemOf(values, TGeneralItem::FreeMemory) = megabytes(kb("MemAvailable"));
    struct statvfs disk {};
    const std::string folder = exe.substr(0, exe.rfind('/') + 1);
    if (!folder.empty() && ::statvfs(folder.c_str(), &disk) == 0) {
        ItemOf(values, TGeneralItem::TotalDisk) = gigabytes(double(disk.f_blocks) * double(disk.f_frsize));
        ItemOf(values, TGeneralItem::FreeDisk) = gigabytes(double(disk.f_bavail) * double(disk.f_frsize));
    }
    const std::string uptime = readFile("/proc/uptime");
    if (!uptime.empty())
        ItemOf(values, TGeneralItem::SystemUpTime) = FormatDuration(std::atoll(uptime.c_str()));
    ItemOf(values, TGeneralItem::Processor) = processor();
    display(values);
    ItemOf(values, TGeneralItem::VideoCard) = videoCard();
    ItemOf(values, TGeneralItem::Printer) = printer();

    utsname name {};
    ::uname(&name);
    ItemOf(values, TGeneralItem::OsType) = OperatingSystemName();
    ItemOf(values, TGeneralItem::OsBuild) = name.release;
    ItemOf(values, TGeneralItem::OsUpdate) = std::string(TrimBlanks(name.version));
    ItemOf(values, TGeneralItem::Language) = language();
    ItemOf(values, TGeneralItem::Charset) = charset();
    network(values);
}

} // namespace crashtrap
