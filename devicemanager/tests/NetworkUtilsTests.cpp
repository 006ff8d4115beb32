// Subnet test over an injected adapter list, and host-name resolution.
#include <gtest/gtest.h>

#include <optional>

#include "devicemanager/NetworkUtils.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeAdapters.h"

namespace ZRUtils {
namespace {

// One adapter with one address and its on-link prefix.
ZRWinApi::AdapterEntry Prefix(const char* address, std::uint8_t length, bool up = true)
{
    return ZRWinApi::FakeAdapter("eth0", ZRWinApi::IF_TYPE_ETHERNET_CSMACD,
                                 up ? ZRWinApi::IfOperStatusUp : ZRWinApi::IfOperStatusDown,
                                 {ZRWinApi::FakeUnicast(address, length)});
}

// The machine's own adapters until a test names its own.
class NetworkUtilsTest : public ::testing::Test {
protected:
    // Replaces the fake list on every call, but swaps the IP helper facade only on the first call.
    // Later cases in the same test reuse that one swap, and the facade is restored when the
    // fixture goes.
    void Use(std::vector<ZRWinApi::AdapterEntry> prefixes)
    {
        m_adapters.Set(std::move(prefixes));
        if (!m_swap) m_swap.emplace(ZRWinApi::g_pIPHelperApi, &m_adapters);
    }

private:
    ZRWinApi::CFakeAdapters m_adapters;
    // Stays empty until Use runs, so a test that never calls Use sees the machine's real adapters.
    std::optional<ZRWinApi::CScopedApi<ZRWinApi::IIPHelperApi>> m_swap;
};

TEST_F(NetworkUtilsTest, IsOnSubnetComparesThePrefixBitsOfAdaptersThatAreUp)
{
    struct Case {
        const wchar_t* address;
        std::vector<ZRWinApi::AdapterEntry> prefixes;
        bool expected;
    };
    // In the /60 cases, group 0x0005 keeps its leading 12 bits as 0x000 and matches fe80:0:0:0::.
    // Group 0x0015 has 0x001 there and does not match.
    const Case cases[] = {
        {L"192.168.1.20", {Prefix("192.168.1.0", 24)}, true},
        {L"192.168.1.20", {Prefix("192.168.2.0", 24)}, false},
        {L"192.168.1.20", {Prefix("192.168.1.0", 24, false)}, false},  // adapter down
        {L"192.168.1.20", {Prefix("10.0.0.0", 0)}, false},             // length 0 never matches
        {L"10.1.2.3", {Prefix("10.0.0.0", 8), Prefix("fe80::", 64)}, true},
        {L"fe80::1234", {Prefix("fe80::", 64)}, true},
        {L"fe80::1234", {Prefix("fe80:0:0:1::", 64)}, false},
        {L"fe80:0:0:5::1", {Prefix("fe80:0:0:0::", 60)}, true},  // the 4th group's leading 12 bits
        {L"fe80:0:0:15::1", {Prefix("fe80:0:0:0::", 60)}, false},
        {L"fe80::1", {Prefix("192.168.1.0", 24)}, false},  // other family
        {L"not an address", {Prefix("192.168.1.0", 24)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Use(c.prefixes);
        EXPECT_EQ(CNetworkUtils::IsOnSubnet(c.address), c.expected);
    }
}

TEST_F(NetworkUtilsTest, LoopbackIsOnTheMachinesOwnSubnet)
{
    EXPECT_TRUE(CNetworkUtils::IsOnSubnet(L"127.0.0.1"));
}

TEST(NetworkUtils, GetIpAddrByHostSortsAddressesByFamilyOnce)
{
    std::wstring ipv4 = L"old";
    std::vector<std::wstring> ipv6{L"old"};
    // Each call clears both outputs before filling them, so the "old" values go. An IPv4 literal
    // lands in the string and an IPv6 one in the list, and an empty host leaves both empty.
    CNetworkUtils::GetIpAddrByHost(ipv4, ipv6, L"192.0.2.5");
    EXPECT_EQ(ipv4, L"192.0.2.5");
    EXPECT_TRUE(ipv6.empty());
    CNetworkUtils::GetIpAddrByHost(ipv4, ipv6, L"::1");
    EXPECT_EQ(ipv4, L"");
    EXPECT_EQ(ipv6, std::vector<std::wstring>{L"::1"});
    CNetworkUtils::GetIpAddrByHost(ipv4, ipv6, L"");
    EXPECT_TRUE(ipv4.empty() && ipv6.empty());
}

}  // namespace
}  // namespace ZRUtils
