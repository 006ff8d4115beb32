// An adapters facade for tests that answers a list the test sets, and the
// builders of its entries:
//
//     ZRWinApi::CFakeAdapters adapters;
//     adapters.Set({ZRWinApi::FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD, ZRWinApi::IfOperStatusUp,
//                                         {ZRWinApi::FakeUnicast("10.0.0.5", 8)})});
//     ZRWinApi::CScopedApi<ZRWinApi::IIPHelperApi> swap(ZRWinApi::g_pIPHelperApi, &adapters);
//
// Set the list before the code under test runs; it may then read it from
// any thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/winapi/AdapterAddresses.h"

namespace ZRWinApi {

// A unicast address: IPv4 or IPv6 text, an IPv6 one with its zone number.
inline AdapterUnicast FakeUnicast(const char* text, std::uint8_t prefixLength = 0, unsigned scope = 0,
                                  IP_DAD_STATE dadState = IpDadStatePreferred)
{
    AdapterUnicast a;
    a.prefixLength = prefixLength;
    a.dadState = dadState;
    if (std::string(text).find(':') == std::string::npos) {
        auto* in = reinterpret_cast<sockaddr_in*>(&a.address);
        in->sin_family = AF_INET;
        inet_pton(AF_INET, text, &in->sin_addr);
        a.length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.address);
        in6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &in6->sin6_addr);
        in6->sin6_scope_id = scope;
        a.length = sizeof(sockaddr_in6);
    }
    return a;
}

inline AdapterEntry FakeAdapter(const char* name, IFTYPE type, IF_OPER_STATUS status,
                                std::vector<AdapterUnicast> addresses, DWORD index = 0)
{
    AdapterEntry e;
    e.name = name;
    e.index = index;
    e.type = type;
    e.operStatus = status;
    e.addresses = std::move(addresses);
    return e;
}

class CFakeAdapters : public CIPHelperApiWrapper {
public:
    explicit CFakeAdapters(std::vector<AdapterEntry> adapters = {}, IIPHelperApi* target = g_pIPHelperApi)
        : CIPHelperApiWrapper(target), m_adapters(std::move(adapters))
    {
    }

    void Set(std::vector<AdapterEntry> adapters) { m_adapters = std::move(adapters); }
    // Answer this error in place of the list (ERROR_SUCCESS: the list again).
    void Fail(ULONG error) { m_error = error; }
    // How many times the list was asked for.
    int Calls() const { return m_calls.load(); }

    ULONG GetAdaptersAddresses(ULONG family, ULONG, LPVOID, IP_ADAPTER_ADDRESSES* addresses, ULONG* size) override
    {
        m_calls.fetch_add(1);
        if (m_error != ERROR_SUCCESS) return m_error;
        return PackAdapterAddresses(m_adapters, family, addresses, size);
    }

private:
    std::vector<AdapterEntry> m_adapters;
    ULONG m_error = ERROR_SUCCESS;
    std::atomic<int> m_calls{0};
};

}  // namespace ZRWinApi
