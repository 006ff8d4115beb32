// Which address an answering printer is reached at: a multicast answer only
// confirms the address its datagram came from; a printer asked by address
// keeps that address.
#include "engine/AnswerAddress.h"

#include <gtest/gtest.h>

using namespace ZRDiscovery;

// Each case gives TrustMulticastAnswer the sender of the datagram and the dd:IPv4Address and
// dd:IPv6Address items the answer named. An answer is kept only when one of those items is the
// sender itself, or when the sender is link-local and has an interface index; otherwise it is
// dropped.
TEST(AnswerAddress, MulticastAnswersAreTakenOnlyForTheAddressTheyCameFrom)
{
    // Items are compared as addresses, not as text. "FD5E:5E1D:0:2:0::2" matches the sender
    // fd5e:5e1d:0:2::2, and the result is written in the sender's form. A link-local sender
    // fe80::1:2 on interface 4 yields "fe80::1:2%4" even when the items name another host or scope
    // 9. With interface 0 the same sender is dropped.
    struct Case {
        const char* name;
        DatagramSender sender;
        const char* ipv4;  // dd:IPv4Address (null: absent)
        std::vector<std::string> ipv6;
        const char* expected;  // null: dropped
    } cases[] = {
        {"IPv4 naming its sender", {"198.18.0.2", 0}, "198.18.0.2", {}, "198.18.0.2"},
        {"IPv4 naming another host", {"198.18.0.2", 0}, "198.18.0.3", {}, nullptr},
        {"IPv4 naming nothing", {"198.18.0.2", 0}, nullptr, {}, nullptr},
        {"IPv4 naming a host name", {"198.18.0.2", 0}, "printer.example", {}, nullptr},
        {"IPv4 with only IPv6 items", {"198.18.0.2", 0}, nullptr, {"198.18.0.2"}, nullptr},
        {"IPv6 sender among the items",
         {"fd5e:5e1d:0:2::2", 0},
         nullptr,
         {"fd00::9", "FD5E:5E1D:0:2:0::2"},
         "fd5e:5e1d:0:2::2"},
        {"IPv6 items of another host", {"fd5e:5e1d:0:2::2", 0}, "198.18.0.2", {"fd5e:5e1d:0:2::3"}, nullptr},
        {"IPv6 global sender, no items", {"fd5e:5e1d:0:2::2", 4}, nullptr, {}, nullptr},
        {"IPv6 link-local sender, foreign items", {"fe80::1:2", 4}, nullptr, {"fd5e:5e1d:0:2::3"}, "fe80::1:2%4"},
        {"IPv6 link-local sender among the items", {"fe80::1:2", 4}, nullptr, {"fe80::1:2%9"}, "fe80::1:2%4"},
        {"IPv6 link-local sender without interface", {"fe80::1:2", 0}, nullptr, {}, nullptr},
        {"no sender known", {"", 0}, "198.18.0.2", {"fd5e:5e1d:0:2::2"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts out non-empty, so the dropped cases prove that the function clears it
        // and does not leave the old text behind.
        std::string address = "left over";
        EXPECT_EQ(TrustMulticastAnswer(c.sender, c.ipv4, c.ipv6, address), c.expected != nullptr);
        EXPECT_EQ(address, c.expected ? c.expected : "");
    }
}

// DirectedAnswerAddress takes the address that was asked and the address the connection reached.
// An IP literal, scoped or not, stays as it was asked. A host name is replaced by the reached
// address, and it is kept as it was asked only when nothing was reached.
TEST(AnswerAddress, APrinterAskedByAddressKeepsThatAddress)
{
    EXPECT_EQ(DirectedAnswerAddress("198.18.0.2", "198.18.0.2"), "198.18.0.2");
    EXPECT_EQ(DirectedAnswerAddress("198.18.0.2", ""), "198.18.0.2");
    EXPECT_EQ(DirectedAnswerAddress("fe80::2%3", "fe80::2%3"), "fe80::2%3");
    // A host name: the address its connection reached.
    EXPECT_EQ(DirectedAnswerAddress("printer.example", "198.18.0.7"), "198.18.0.7");
    EXPECT_EQ(DirectedAnswerAddress("printer.example", ""), "printer.example");
}
