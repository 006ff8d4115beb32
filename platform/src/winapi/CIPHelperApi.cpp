// The adapters facade on Linux: getifaddrs for the interfaces and their
// addresses, /sys/class/net for the interface kind, /proc/net/if_inet6 for
// the state of IPv6 addresses (tentative, duplicate, deprecated).
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/winapi/AdapterAddresses.h"
#include "platform/winapi/IIPHelperApi.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/Undestroyed.h"

namespace ZRWinApi {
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
    // True when either the path itself or the path with "/." appended opens for reading.
    return std::ifstream(path).good() || std::ifstream(path + "/.").good();
}

IFTYPE InterfaceType(const std::string& name)
{
    const std::string base = "/sys/class/net/" + name;
    // A missing or unreadable type file reads as an empty line and ends as IF_TYPE_OTHER.
    const std::string type = ReadLine(base + "/type");
    if (type == "1")  // Ethernet framing: wired, or wireless when it has a radio
        return Exists(base + "/wireless") || Exists(base + "/phy80211") ? IF_TYPE_IEEE80211 : IF_TYPE_ETHERNET_CSMACD;
    if (type == "772") return IF_TYPE_SOFTWARE_LOOPBACK;
    return IF_TYPE_OTHER;
}

// Running means the link is up, or its driver keeps no carrier state.
IF_OPER_STATUS OperStatus(unsigned flags)
{
    return (flags & IFF_UP) && (flags & IFF_RUNNING) ? IfOperStatusUp : IfOperStatusDown;
}

std::uint8_t PrefixLength(const sockaddr* mask)
{
    if (!mask) return 0;
    const unsigned char* bytes = nullptr;
    int count = 0;
    if (mask->sa_family == AF_INET) {
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr);
        count = 4;
    } else if (mask->sa_family == AF_INET6) {
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
        count = 16;
    }
    std::uint8_t length = 0;
    for (int i = 0; i < count; ++i)
        for (int bit = 7; bit >= 0 && (bytes[i] >> bit) & 1; --bit) ++length;
    return length;
}

// Renders the 16 address bytes as 32 lowercase hex digits without separators, the form Inet6Flags
// uses in its keys.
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

// "name/address in hex" -> the address flags of /proc/net/if_inet6 (lines:
// address, interface index, prefix, scope, flags, name).
std::map<std::string, unsigned> Inet6Flags()
{
    std::map<std::string, unsigned> result;
    std::ifstream file("/proc/net/if_inet6");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string address, index, prefix, scope, flags, name;
        // Lines that do not split into six fields are skipped; the flags field is parsed as
        // hexadecimal.
        if (!(in >> address >> index >> prefix >> scope >> flags >> name)) continue;
        // Keys join interface name and address, e.g. an eth0 address becomes "eth0/" followed by
        // its 32 hex digits, matching the key SystemAdapters builds.
        result[name + "/" + address] = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
    }
    return result;
}

IP_DAD_STATE DadState(unsigned flags)
{
    constexpr unsigned kDadFailed = 0x08, kDeprecated = 0x20, kTentative = 0x40;
    // Checked in this order, so a failed duplicate check outranks tentative and tentative outranks
    // deprecated; no flag means preferred.
    if (flags & kDadFailed) return IpDadStateDuplicate;
    if (flags & kTentative) return IpDadStateTentative;
    if (flags & kDeprecated) return IpDadStateDeprecated;
    return IpDadStatePreferred;
}

bool SystemAdapters(std::vector<AdapterEntry>& adapters)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    // Read once per call, so every IPv6 address is looked up in the same snapshot.
    const std::map<std::string, unsigned> inet6 = Inet6Flags();
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs yields one entry per address, so entries are grouped by interface name; the
        // first entry for a name creates the adapter and fixes its index, type and status.
        auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const AdapterEntry& a) { return a.name == entry->ifa_name; });
        if (adapter == adapters.end()) {
            AdapterEntry record;
            record.name = entry->ifa_name;
            record.index = if_nametoindex(entry->ifa_name);
            record.type = InterfaceType(record.name);
            record.operStatus = OperStatus(entry->ifa_flags);
            adapters.push_back(std::move(record));
            adapter = adapters.end() - 1;
        }
        // Entries without an IPv4 or IPv6 address have still created their adapter above, so an
        // interface with no IP address is listed with an empty address list.
        if (!entry->ifa_addr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
            continue;
        AdapterUnicast address;
        address.prefixLength = PrefixLength(entry->ifa_netmask);
        if (entry->ifa_addr->sa_family == AF_INET) {
            address.length = sizeof(sockaddr_in);
        } else {
            address.length = sizeof(sockaddr_in6);
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            auto flags = inet6.find(adapter->name + "/" + Hex(in6->sin6_addr));
            // An IPv6 address missing from the if_inet6 snapshot keeps the default state of
            // AdapterUnicast.
            if (flags != inet6.end()) address.dadState = DadState(flags->second);
        }
        std::memcpy(&address.address, entry->ifa_addr, static_cast<size_t>(address.length));
        adapter->addresses.push_back(address);
    }
    freeifaddrs(list);
    // stable_sort orders adapters by index while keeping discovery order among equal indexes, such
    // as several with index 0 when if_nametoindex fails.
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const AdapterEntry& a, const AdapterEntry& b) { return a.index < b.index; });
    return true;
}

}  // namespace

class CIPHelperApi : public IIPHelperApi {
public:
    ULONG GetAdaptersAddresses(ULONG family, ULONG, LPVOID, IP_ADAPTER_ADDRESSES* addresses, ULONG* size) override
    {
        std::vector<AdapterEntry> adapters;
        // Flags and the reserved pointer are ignored; the system is read afresh on each call, so
        // the size from a first call can be too small for the second.
        if (!SystemAdapters(adapters)) return Win32ErrorFromErrno(errno);
        return PackAdapterAddresses(adapters, family, addresses, size);
    }
};

namespace {
constinit CUndestroyed<CIPHelperApi> s_ipHelperApi;
}

IIPHelperApi* g_pIPHelperApi = &s_ipHelperApi.value;

}  // namespace ZRWinApi
