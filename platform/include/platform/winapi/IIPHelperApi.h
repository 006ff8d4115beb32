// The network adapters facade, reached through ZRWinApi::g_pIPHelperApi.
//
// GetAdaptersAddresses lays the machine's adapters out in the caller's
// buffer as one list, with the fields this program reads. Addresses are the
// system's own sockaddr values (AF_INET, AF_INET6 of this platform).
// Stateless: any thread may call it at any time.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "platform/WinTypes.h"

namespace ZRWinApi {

inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_NO_DATA = 232;

// GetAdaptersAddresses flags (unicast addresses are all this facade lists)
inline constexpr ULONG GAA_FLAG_SKIP_ANYCAST = 0x2;
inline constexpr ULONG GAA_FLAG_SKIP_MULTICAST = 0x4;
inline constexpr ULONG GAA_FLAG_SKIP_DNS_SERVER = 0x8;

using IFTYPE = ULONG;
inline constexpr IFTYPE IF_TYPE_OTHER = 1;
inline constexpr IFTYPE IF_TYPE_ETHERNET_CSMACD = 6;
inline constexpr IFTYPE IF_TYPE_SOFTWARE_LOOPBACK = 24;
inline constexpr IFTYPE IF_TYPE_IEEE80211 = 71;

enum IF_OPER_STATUS { IfOperStatusUp = 1, IfOperStatusDown = 2 };

enum IP_DAD_STATE {
    IpDadStateInvalid = 0,
    IpDadStateTentative = 1,
    IpDadStateDuplicate = 2,
    IpDadStateDeprecated = 3,
    IpDadStatePreferred = 4,
};

struct SOCKET_ADDRESS {
    sockaddr* lpSockaddr;
    INT iSockaddrLength;
};

struct IP_ADAPTER_UNICAST_ADDRESS {
    ULONG Length;
    DWORD Flags;
    IP_ADAPTER_UNICAST_ADDRESS* Next;
    SOCKET_ADDRESS Address;
    IP_DAD_STATE DadState;
    std::uint8_t OnLinkPrefixLength;
};

struct IP_ADAPTER_ADDRESSES {
    ULONG Length;
    DWORD IfIndex;  // of IPv4
    IP_ADAPTER_ADDRESSES* Next;
    char* AdapterName;  // the interface name ("eth0")
    IP_ADAPTER_UNICAST_ADDRESS* FirstUnicastAddress;
    IFTYPE IfType;
    IF_OPER_STATUS OperStatus;
    DWORD Ipv6IfIndex;
};

class IIPHelperApi {
public:
    virtual ~IIPHelperApi() = default;

    // The adapters in interface order with their unicast addresses of
    // `family` (AF_UNSPEC: both). ERROR_BUFFER_OVERFLOW with *size set to the
    // bytes needed when the buffer (aligned as max_align_t) is null or too
    // small; ERROR_NO_DATA without adapters; ERROR_INVALID_PARAMETER for
    // another family or a null size.
    virtual ULONG GetAdaptersAddresses(ULONG family, ULONG flags, LPVOID reserved, IP_ADAPTER_ADDRESSES* addresses,
                                       ULONG* size) = 0;
};

extern IIPHelperApi* g_pIPHelperApi;

// Forwarding base: every operation calls the same operation of a target (by
// default the real facade). A test double derives from it and overrides only
// what it fakes.
class CIPHelperApiWrapper : public IIPHelperApi {
public:
    explicit CIPHelperApiWrapper(IIPHelperApi* target = g_pIPHelperApi) : m_target(target) {}

    ULONG GetAdaptersAddresses(ULONG family, ULONG flags, LPVOID reserved, IP_ADAPTER_ADDRESSES* addresses,
                               ULONG* size) override
    {
        return m_target->GetAdaptersAddresses(family, flags, reserved, addresses, size);
    }

protected:
    IIPHelperApi* Target() const { return m_target; }

private:
    IIPHelperApi* m_target;
};

}  // namespace ZRWinApi
