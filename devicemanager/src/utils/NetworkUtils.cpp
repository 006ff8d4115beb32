#include "devicemanager/NetworkUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "DeviceManagerLog.h"
#include "platform/utils/StringUtils.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRUtils {
namespace {

unsigned PrefixLengthOf(const sockaddr* mask, int family)
{
    const unsigned char* bytes =
        family == AF_INET
            ? reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr)
            : reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
    unsigned length = 0;
    for (int i = 0; i < (family == AF_INET ? 4 : 16); ++i)
        for (int bit = 7; bit >= 0 && (bytes[i] >> bit) & 1; --bit) ++length;
    return length;
}

std::vector<AdapterPrefix> SystemAdapters()
{
    std::vector<AdapterPrefix> prefixes;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return prefixes;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_netmask) continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        AdapterPrefix p;
        p.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        p.family = family;
        if (family == AF_INET)
            std::memcpy(p.address, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, 4);
        else
            std::memcpy(p.address, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, 16);
        p.prefixLength = PrefixLengthOf(a->ifa_netmask, family);
        prefixes.push_back(p);
    }
    ::freeifaddrs(list);
    return prefixes;
}

CNetworkUtils::AdapterSource& Source()
{
    static CNetworkUtils::AdapterSource source = &SystemAdapters;
    return source;
}

bool Matches(const AdapterPrefix& prefix, const unsigned char* target)
{
    if (prefix.prefixLength == 0) return false;
    const unsigned maxBits = prefix.family == AF_INET ? 32 : 128;
    const unsigned bits = prefix.prefixLength > maxBits ? maxBits : prefix.prefixLength;
    const unsigned whole = bits / 8, rest = bits % 8;
    if (std::memcmp(prefix.address, target, whole) != 0) return false;
    if (rest == 0) return true;
    const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (prefix.address[whole] & mask) == (target[whole] & mask);
}

}  // namespace

void CNetworkUtils::SetAdapterSource(AdapterSource source)
{
    Source() = source ? std::move(source) : AdapterSource(&SystemAdapters);
}

bool CNetworkUtils::IsOnSubnet(const wchar_t* address)
{
    ZRLogging::CLogFunctionT<bool> zrLog(&ZRLogging::LogBoolReturn, zrLogModule_(), &zrLogSourceFile_,
                                         L"ZRUtils::CNetworkUtils::IsOnSubnet", __LINE__, L"IPAddress: %s",
                                         address ? address : L"");
    const std::string text = WideToUtf8(address ? address : L"");
    const int family = text.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    unsigned char target[16] = {};
    if (::inet_pton(family, text.c_str(), target) != 1) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to convert %s to sockaddr struct. err=%d", address ? address : L"",
               EINVAL);
        return zrLog.SetReturn(false);
    }
    for (const auto& prefix : Source()()) {
        if (!prefix.up || prefix.family != family || !Matches(prefix, target)) continue;
        ZR_LOG(ZRLogging::LogInfo(4), L"Found %s on subnet\n", address);
        return zrLog.SetReturn(true);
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
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (::getaddrinfo(WideToUtf8(host).c_str(), nullptr, &hints, &results) != 0) return;
    for (addrinfo* r = results; r; r = r->ai_next) {
        char text[INET6_ADDRSTRLEN + 16] = {};
        if (r->ai_family == AF_INET) {
            if (::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr, text, sizeof(text)))
                ipv4 = Utf8ToWide(text);
            else
                ZR_LOG(ZRLogging::LOG_ERROR, L"WSAAddressToString failed with %u\n", static_cast<unsigned>(errno));
        } else if (r->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(r->ai_addr);
            if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text))) {
                std::wstring address = Utf8ToWide(text);
                if (in6->sin6_scope_id != 0) address += L"%" + std::to_wstring(in6->sin6_scope_id);
                ipv6.push_back(address);
            } else {
                ZR_LOG(ZRLogging::LOG_ERROR, L"WSAAddressToString failed with %u\n", static_cast<unsigned>(errno));
            }
        }
    }
    ::freeaddrinfo(results);
}

}  // namespace ZRUtils
