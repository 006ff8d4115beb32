/*
 * Answers two address questions through the platform facades. IsOnSubnet parses an IPv4 or IPv6
 * literal and walks the adapters that are up, comparing it with each unicast address over that
 * address's on-link prefix. GetIpAddrByHost resolves a host name with getaddrinfo and formats each
 * IPv4 or IPv6 answer as text. Both log their calls through the device manager's log module.
 */
#include "devicemanager/NetworkUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DeviceManagerLog.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/AdapterAddresses.h"
#include "platform/winapi/IWinSockApi.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRUtils {
namespace {

// Whether the first `bits` bits of two addresses (network order) agree.
bool SamePrefix(const unsigned char* address, const unsigned char* target, unsigned bits)
{
    const unsigned whole = bits / 8, rest = bits % 8;
    if (std::memcmp(address, target, whole) != 0) return false;
    if (rest == 0) return true;
    const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (address[whole] & mask) == (target[whole] & mask);
}

bool OnLink(const ZRWinApi::IP_ADAPTER_UNICAST_ADDRESS& unicast, int family, const unsigned char* target)
{
    const sockaddr* address = unicast.Address.lpSockaddr;
    // A zero prefix length would match every address, so such an address is skipped; so is an
    // address of the other family.
    if (unicast.OnLinkPrefixLength == 0 || address->sa_family != family) return false;
    const unsigned maxBits = family == AF_INET ? 32 : 128;
    // The prefix length is clamped to the address size, so SamePrefix never reads past 4 or 16
    // bytes.
    const unsigned bits = std::min<unsigned>(unicast.OnLinkPrefixLength, maxBits);
    const auto* bytes =
        family == AF_INET
            ? reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
            : reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return SamePrefix(bytes, target, bits);
}

}  // namespace

bool CNetworkUtils::IsOnSubnet(const wchar_t* address)
{
    ZRLogging::CLogFunctionT<bool> zrLog(&ZRLogging::LogBoolReturn, zrLogModule_(), &zrLogSourceFile_,
                                         L"ZRUtils::CNetworkUtils::IsOnSubnet", __LINE__, L"IPAddress: %s",
                                         address ? address : L"");
    const std::string text = WideToUtf8(address ? address : L"");
    // Any colon marks the text as IPv6; inet_pton then rejects text that is not a valid literal of
    // the chosen family.
    const int family = text.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    // 16 bytes hold either family; only the first 4 are used for IPv4.
    unsigned char target[16] = {};
    if (::inet_pton(family, text.c_str(), target) != 1) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to convert %s to sockaddr struct. err=%d", address ? address : L"",
               EINVAL);
        return zrLog.SetReturn(false);
    }
    ZRWinApi::CAdapterAddressList adapters;
    // Only adapters of the target's family are listed.
    adapters.Enum(static_cast<ULONG>(family));
    for (const ZRWinApi::IP_ADAPTER_ADDRESSES* adapter = adapters.First(); adapter; adapter = adapter->Next) {
        // Adapters that are not operationally up are ignored, even if one of their prefixes would
        // match.
        if (adapter->OperStatus != ZRWinApi::IfOperStatusUp) continue;
        for (const auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            if (!OnLink(*unicast, family, target)) continue;
            ZR_LOG(ZRLogging::LogInfo(4), L"Found %s on subnet\n", address);
            return zrLog.SetReturn(true);
        }
    }
    return zrLog.SetReturn(false);
}

void CNetworkUtils::GetIpAddrByHost(std::wstring& ipv4, std::vector<std::wstring>& ipv6, const std::wstring& host)
{
    ZR_LOG_SCOPE(L"ZRUtils::CNetworkUtils::GetIpAddrByHost");
    ipv4.clear();
    ipv6.clear();
    if (host.empty()) return;
    // One answer per address: glibc repeats each address per socket type
    // when the type is left open.
    ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
    ZRWinApi::ADDRINFOA hints{};
    hints.ai_socktype = SOCK_STREAM;
    ZRWinApi::ADDRINFOA* results = nullptr;
    // When the lookup fails, both outputs stay empty.
    if (sockets.getaddrinfo(WideToUtf8(host).c_str(), nullptr, &hints, &results) != 0) return;
    for (ZRWinApi::ADDRINFOA* r = results; r; r = r->ai_next) {
        if (r->ai_family != AF_INET && r->ai_family != AF_INET6) continue;
        wchar_t text[INET6_ADDRSTRLEN + 16] = {};
        // length is given in wide characters, and the buffer leaves room beyond INET6_ADDRSTRLEN.
        DWORD length = sizeof(text) / sizeof(text[0]);
        if (sockets.WSAAddressToStringW(r->ai_addr, static_cast<DWORD>(r->ai_addrlen), nullptr, text, &length) != 0) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"WSAAddressToString failed with %u\n",
                   static_cast<unsigned>(sockets.WSAGetLastError()));
            continue;
        }
        // Each IPv4 answer overwrites the previous one, so ipv4 keeps the last; every IPv6 answer
        // is kept, in the resolver's order.
        if (r->ai_family == AF_INET)
            ipv4 = text;
        else
            ipv6.push_back(text);
    }
    sockets.freeaddrinfo(results);
}

}  // namespace ZRUtils
