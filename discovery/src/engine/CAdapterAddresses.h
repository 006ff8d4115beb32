#pragma once
// The computer's network adapters with their unicast addresses, as the
// engine picks its local addresses from them.

#include "platform/WinTypes.h"

#include <sys/socket.h>

#include <functional>
#include <string>
#include <vector>

namespace ZRDiscovery {

inline constexpr DWORD kIfTypeOther = 1;
inline constexpr DWORD kIfTypeEthernet = 6;
inline constexpr DWORD kIfTypeLoopback = 24;
inline constexpr DWORD kIfTypeWireless = 71;
inline constexpr DWORD kIfOperStatusUp = 1;
inline constexpr DWORD kIfOperStatusDown = 2;
inline constexpr DWORD kDadStateTentative = 1;
inline constexpr DWORD kDadStateDuplicate = 2;
inline constexpr DWORD kDadStateDeprecated = 3;
inline constexpr DWORD kDadStatePreferred = 4;

struct AdapterUnicastAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    unsigned prefixLength = 0;
    DWORD dadState = kDadStatePreferred;
};

struct AdapterRecord {
    std::string name;
    unsigned index = 0;
    DWORD ifType = kIfTypeOther;
    DWORD operStatus = kIfOperStatusDown;
    std::vector<AdapterUnicastAddress> addresses;
    const AdapterRecord* Next = nullptr;  // the following adapter, null after the last
};

// Fills the list; false (with errno) when the system's list cannot be read.
using AdapterSource = std::function<bool(std::vector<AdapterRecord>&)>;

// getifaddrs with /sys/class/net (type, state) and /proc/net/if_inet6 (IPv6
// address flags).
bool SystemAdapters(std::vector<AdapterRecord>& adapters);

class CAdapterAddresses {
public:
    explicit CAdapterAddresses(AdapterSource source = SystemAdapters) : m_source(std::move(source)) {}
    bool Enum();
    const AdapterRecord* GetFirst() const { return m_adapters.empty() ? nullptr : &m_adapters.front(); }
    void Clear() { m_adapters.clear(); }

private:
    AdapterSource m_source;
    std::vector<AdapterRecord> m_adapters;
};

}  // namespace ZRDiscovery
