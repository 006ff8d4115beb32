#pragma once
// Which address a printer that answered a search is reached at. An answer
// names the printer's addresses itself (dd:IPv4Address, dd:IPv6Address), and
// whatever the program later sends to the printer (queries, credentials,
// firmware) goes there: so an answer may only confirm an address the network
// already showed, never move the printer to another host.

#include <string>
#include <vector>

namespace ZRDiscovery {

// Where a datagram came from: its numeric source address (no zone) and, for
// an IPv6 source, the interface it arrived on.
struct DatagramSender {
    std::string address;
    unsigned scopeId = 0;
};

// A multicast answer (ProbeMatch, ResolveMatch, Hello). IPv4: taken only
// when the answer's IPv4 address is the sender's. IPv6: taken when the
// sender is among the answer's IPv6 items, or is link-local (then with the
// interface it arrived on, "fe80::1%3"). True with the sender's address in
// `address`; false (and `address` empty) when the answer is to be dropped.
bool TrustMulticastAnswer(const DatagramSender& sender, const char* reportedIPv4,
                          const std::vector<std::string>& reportedIPv6, std::string& address);

// A printer asked at `target` (directed probe) keeps that address: the target
// itself when it is a numeric address, otherwise the numeric address the
// probe's connection reached (`connectedPeer`); the answer's own address
// fields are not used.
std::string DirectedAnswerAddress(const std::string& target, const std::string& connectedPeer);

}  // namespace ZRDiscovery
