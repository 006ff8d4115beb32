#include "engine/CAdapterAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace ZRDiscovery {

namespace {

std::string ReadLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool Exists(const std::string& path)
{
    return std::ifstream(path).good() || std::ifstream(path + "/.").good();
}

DWORD InterfaceType(const std::string& name)
{
    const std::string base = "/sys/class/net/" + name;
    const std::string type = ReadLine(base + "/type");
    if (type == "1")  // Ethernet framing: wired, or wireless when it has a radio
        return Exists(base + "/wireless") || Exists(base + "/phy80211") ? kIfTypeWireless : kIfTypeEthernet;
    if (type == "772") return kIfTypeLoopback;
    return kIfTypeOther;
}

DWORD OperStatus(const std::string& name, unsigned flags)
{
    const std::string state = ReadLine("/sys/class/net/" + name + "/operstate");
    if (state == "up") return kIfOperStatusUp;
    // Drivers that keep no carrier state report "unknown" while running.
    if (state == "unknown" && (flags & IFF_UP) && (flags & IFF_RUNNING)) return kIfOperStatusUp;
    return kIfOperStatusDown;
}

unsigned PrefixOf(const sockaddr* mask)
{
    if (!mask || mask->sa_family != AF_INET) return 0;
    return static_cast<unsigned>(__builtin_popcount(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr));
}

struct Inet6Info {
    unsigned prefix = 0;
    unsigned flags = 0;
};

// /proc/net/if_inet6: address, interface index, prefix, scope, flags, name.
std::map<std::string, Inet6Info> ReadInet6()
{
    std::map<std::string, Inet6Info> result;
    std::ifstream file("/proc/net/if_inet6");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string address, index, prefix, scope, flags, name;
        if (!(in >> address >> index >> prefix >> scope >> flags >> name)) continue;
        Inet6Info info;
        info.prefix = static_cast<unsigned>(std::stoul(prefix, nullptr, 16));
        info.flags = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
        result[name + "/" + address] = info;
    }
    return result;
}

DWORD DadState(unsigned flags)
{
    constexpr unsigned kDadFailed = 0x08, kDeprecated = 0x20, kTentative = 0x40;
    if (flags & kDadFailed) return kDadStateDuplicate;
    if (flags & kTentative) return kDadStateTentative;
    if (flags & kDeprecated) return kDadStateDeprecated;
    return kDadStatePreferred;
}

std::string Hex(const in6_addr& address)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : address.s6_addr) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace

bool SystemAdapters(std::vector<AdapterRecord>& adapters)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    const std::map<std::string, Inet6Info> inet6 = ReadInet6();
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const AdapterRecord& a) { return a.name == entry->ifa_name; });
        if (adapter == adapters.end()) {
            AdapterRecord record;
            record.name = entry->ifa_name;
            record.index = if_nametoindex(entry->ifa_name);
            record.ifType = InterfaceType(record.name);
            record.operStatus = OperStatus(record.name, entry->ifa_flags);
            adapters.push_back(std::move(record));
            adapter = adapters.end() - 1;
        }
        if (!entry->ifa_addr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
            continue;
        AdapterUnicastAddress address;
        if (entry->ifa_addr->sa_family == AF_INET) {
            address.length = sizeof(sockaddr_in);
            address.prefixLength = PrefixOf(entry->ifa_netmask);
        } else {
            address.length = sizeof(sockaddr_in6);
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            auto info = inet6.find(adapter->name + "/" + Hex(in6->sin6_addr));
            if (info != inet6.end()) {
                address.prefixLength = info->second.prefix;
                address.dadState = DadState(info->second.flags);
            }
        }
        std::memcpy(&address.address, entry->ifa_addr, address.length);
        adapter->addresses.push_back(address);
    }
    freeifaddrs(list);
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const AdapterRecord& a, const AdapterRecord& b) { return a.index < b.index; });
    return true;
}

bool CAdapterAddresses::Enum()
{
    m_adapters.clear();
    const bool ok = m_source(m_adapters);
    for (size_t i = 0; i + 1 < m_adapters.size(); ++i) m_adapters[i].Next = &m_adapters[i + 1];
    if (!m_adapters.empty()) m_adapters.back().Next = nullptr;
    return ok;
}

}  // namespace ZRDiscovery
