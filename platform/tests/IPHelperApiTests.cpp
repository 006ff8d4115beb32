// The adapters facade: the list's layout and size rules (through the fake
// that shares the real facade's layout), its reader, and the machine's own
// loopback adapter through the real facade.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeAdapters.h"

using namespace ZRWinApi;

namespace {

// Formats an address as numeric text. Any family other than AF_INET is read as sockaddr_in6, which
// covers the only two families these tests build.
std::string Text(const SOCKET_ADDRESS& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.lpSockaddr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address.lpSockaddr)->sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address.lpSockaddr)->sin6_addr, text, sizeof text);
    return text;
}

// "name index type status: address/prefix dad, ..." per adapter.
std::vector<std::string> Describe(const IP_ADAPTER_ADDRESSES* adapter)
{
    std::vector<std::string> lines;
    // Follows the Next chain to its end, so the result has one line per adapter, in list order.
    for (; adapter; adapter = adapter->Next) {
        std::string line = std::string(adapter->AdapterName) + " " + std::to_string(adapter->IfIndex) + " " +
                           std::to_string(adapter->IfType) + " " + std::to_string(adapter->OperStatus) + ":";
        for (const auto* u = adapter->FirstUnicastAddress; u; u = u->Next)
            line += " " + Text(u->Address) + "/" + std::to_string(u->OnLinkPrefixLength) + " " +
                    std::to_string(u->DadState);
        lines.push_back(line);
    }
    return lines;
}

// Two fake adapters: eth0 with interface index 2, an IPv4 /24 and a tentative link-local IPv6 /64
// whose scope is 2; wlan0 is down, has no addresses and has index 3.
const std::vector<AdapterEntry> kAdapters = {
    FakeAdapter("eth0", IF_TYPE_ETHERNET_CSMACD, IfOperStatusUp,
                {FakeUnicast("10.0.0.5", 24), FakeUnicast("fe80::5", 64, 2, IpDadStateTentative)}, 2),
    FakeAdapter("wlan0", IF_TYPE_IEEE80211, IfOperStatusDown, {}, 3),
};

}  // namespace

TEST(IPHelperApiTest, ListKeepsOrderFieldsAndTheAskedFamily)
{
    CFakeAdapters fake(kAdapters);
    CScopedApi<IIPHelperApi> swap(g_pIPHelperApi, &fake);
    const struct {
        ULONG family;
        std::vector<std::string> lines;
    } cases[] = {
        {AF_UNSPEC, {"eth0 2 6 1: 10.0.0.5/24 4 fe80::5/64 1", "wlan0 3 71 2:"}},
        {AF_INET, {"eth0 2 6 1: 10.0.0.5/24 4", "wlan0 3 71 2:"}},
        {AF_INET6, {"eth0 2 6 1: fe80::5/64 1", "wlan0 3 71 2:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        CAdapterAddressList list;
        ASSERT_EQ(ERROR_SUCCESS, list.Enum(c.family));
        EXPECT_EQ(c.lines, Describe(list.First()));
    }
    CAdapterAddressList list;
    ASSERT_EQ(ERROR_SUCCESS, list.Enum(AF_INET6));
    // With AF_INET6 the first unicast address of eth0 is fe80::5, and its scope id must survive
    // the packing.
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(list.First()->FirstUnicastAddress->Address.lpSockaddr);
    EXPECT_EQ(2u, in6->sin6_scope_id);
    // The length recorded with each address must match the sockaddr_in6 it points to.
    EXPECT_EQ(static_cast<INT>(sizeof(sockaddr_in6)), list.First()->FirstUnicastAddress->Address.iSockaddrLength);
}

TEST(IPHelperApiTest, SizeRulesAndFailures)
{
    ULONG size = 0;
    // A null buffer with a size of 0 reports overflow and writes the required byte count back into
    // size.
    EXPECT_EQ(ERROR_BUFFER_OVERFLOW, PackAdapterAddresses(kAdapters, AF_UNSPEC, nullptr, &size));
    // A vector of max_align_t keeps the buffer aligned for the packed structures; the extra
    // element rounds the division up.
    std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    ULONG shortSize = size - 1;
    // A buffer one byte short still overflows, and shortSize is set back to the full size, so the
    // next call with the same variable succeeds.
    EXPECT_EQ(ERROR_BUFFER_OVERFLOW, PackAdapterAddresses(kAdapters, AF_UNSPEC, first, &shortSize));
    EXPECT_EQ(size, shortSize);
    EXPECT_EQ(ERROR_SUCCESS, PackAdapterAddresses(kAdapters, AF_UNSPEC, first, &shortSize));

    // A null size pointer and an unsupported family are parameter errors; an empty adapter list
    // gives ERROR_NO_DATA.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, PackAdapterAddresses(kAdapters, AF_UNSPEC, first, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, PackAdapterAddresses(kAdapters, AF_UNIX, first, &size));
    EXPECT_EQ(ERROR_NO_DATA, PackAdapterAddresses({}, AF_UNSPEC, first, &size));

    // A default fake has no adapters, so Enum reports no data and First stays null.
    CFakeAdapters fake;
    CScopedApi<IIPHelperApi> swap(g_pIPHelperApi, &fake);
    CAdapterAddressList list;
    EXPECT_EQ(ERROR_NO_DATA, list.Enum(AF_UNSPEC));
    EXPECT_EQ(nullptr, list.First());
    // Once Fail is called, the fake returns that error. The list passes the error on and holds no
    // entries.
    fake.Fail(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, list.Enum(AF_UNSPEC));
    EXPECT_EQ(nullptr, list.First());
}

namespace {

// An adapter appears between the reader's size query and its second call.
class CGrowingAdapters : public CFakeAdapters {
public:
    // After the first call, which is the reader's size query, both adapters are swapped in. The
    // size taken from the one-adapter list is then too small for the next call.
    ULONG GetAdaptersAddresses(ULONG family, ULONG flags, LPVOID reserved, IP_ADAPTER_ADDRESSES* addresses,
                               ULONG* size) override
    {
        const ULONG result = CFakeAdapters::GetAdaptersAddresses(family, flags, reserved, addresses, size);
        if (Calls() == 1) Set(kAdapters);
        return result;
    }
};

}  // namespace

TEST(IPHelperApiTest, ReaderAsksAgainWhenTheListGrew)
{
    CGrowingAdapters fake;
    fake.Set({kAdapters[1]});
    CScopedApi<IIPHelperApi> swap(g_pIPHelperApi, &fake);
    CAdapterAddressList list;
    ASSERT_EQ(ERROR_SUCCESS, list.Enum(AF_UNSPEC));
    // The reader makes three calls: the size query, a call that overflows because the list grew,
    // and a retry with the new size.
    EXPECT_EQ(3, fake.Calls());
    EXPECT_EQ(2u, Describe(list.First()).size());
}

TEST(IPHelperApiTest, TheMachinesLoopbackAdapterIsUpWithItsPrefix)
{
    // No fake is swapped in, so this reads the machine's real adapters and needs a loopback
    // interface named "lo".
    CAdapterAddressList list;
    ASSERT_EQ(ERROR_SUCCESS, list.Enum(AF_INET));
    const IP_ADAPTER_ADDRESSES* loopback = list.First();
    while (loopback && std::string(loopback->AdapterName) != "lo") loopback = loopback->Next;
    ASSERT_NE(nullptr, loopback);
    EXPECT_EQ(if_nametoindex("lo"), loopback->IfIndex);
    EXPECT_EQ(IF_TYPE_SOFTWARE_LOOPBACK, loopback->IfType);
    EXPECT_EQ(IfOperStatusUp, loopback->OperStatus);
    ASSERT_NE(nullptr, loopback->FirstUnicastAddress);
    EXPECT_EQ("127.0.0.1", Text(loopback->FirstUnicastAddress->Address));
    EXPECT_EQ(8, loopback->FirstUnicastAddress->OnLinkPrefixLength);
    EXPECT_EQ(IpDadStatePreferred, loopback->FirstUnicastAddress->DadState);
}
