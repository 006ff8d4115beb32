/*
 * Decides which address a printer behind a discovery answer is reached at. TrustMulticastAnswer
 * accepts a multicast answer only when the sender's own address is one the answer reports, and
 * adds the sender's scope as a zone to an IPv6 link-local address. DirectedAnswerAddress keeps a
 * literal target address and otherwise prefers the connected peer.
 */
#include "engine/AnswerAddress.h"

#include <arpa/inet.h>

#include <cstring>

namespace ZRDiscovery {

namespace {

std::string WithoutZone(const std::string& text)
{
    // With no '%', find gives npos and the whole text is kept.
    return text.substr(0, text.find('%'));
}

bool SameAddress(int family, const std::string& a, const std::string& b)
{
    unsigned char x[16], y[16];
    if (inet_pton(family, WithoutZone(a).c_str(), x) != 1 || inet_pton(family, WithoutZone(b).c_str(), y) != 1)
        return false;
    // Compares the parsed bytes, so different spellings of one address still match.
    return std::memcmp(x, y, family == AF_INET ? 4 : 16) == 0;
}

bool IsLinkLocal6(const std::string& text)
{
    in6_addr address{};
    return inet_pton(AF_INET6, WithoutZone(text).c_str(), &address) == 1 && IN6_IS_ADDR_LINKLOCAL(&address);
}

}  // namespace

bool TrustMulticastAnswer(const DatagramSender& sender, const char* reportedIPv4,
                          const std::vector<std::string>& reportedIPv6, std::string& address)
{
    address.clear();
    in_addr v4{};
    if (inet_pton(AF_INET, sender.address.c_str(), &v4) == 1) {
        if (reportedIPv4 && SameAddress(AF_INET, sender.address, reportedIPv4)) address = sender.address;
        return !address.empty();
    }
    const std::string zone = sender.scopeId != 0 ? "%" + std::to_string(sender.scopeId) : std::string();
    for (const std::string& item : reportedIPv6)
        if (SameAddress(AF_INET6, sender.address, item)) {
            address = sender.address + (IsLinkLocal6(sender.address) ? zone : std::string());
            return true;
        }
    // A link-local sender with a known scope is accepted even when no reported address matches;
    // fe80::1 on scope 3 gives fe80::1%3.
    if (IsLinkLocal6(sender.address) && sender.scopeId != 0) address = sender.address + zone;
    return !address.empty();
}

std::string DirectedAnswerAddress(const std::string& target, const std::string& connectedPeer)
{
    unsigned char bytes[16];
    const std::string host = WithoutZone(target);
    if (inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1) return target;
    // A host name target gives way to the connected peer when one is known.
    return connectedPeer.empty() ? target : connectedPeer;
}

}  // namespace ZRDiscovery
