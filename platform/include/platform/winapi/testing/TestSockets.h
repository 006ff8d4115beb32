// Socket peers for tests (listeners, clients, bounded waits), made through
// the sockets facade that is installed when they are called.
//
//     unsigned short port = 0;
//     SOCKET listener = ZRWinApi::ListenTcp(4, &port);
//     SOCKET peer = ZRWinApi::AcceptWithin(listener, 5000);
#pragma once

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/winapi/IWinSockApi.h"

namespace ZRWinApi {

inline sockaddr_in Ipv4Address(const char* address, unsigned short port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    inet_pton(AF_INET, address, &result.sin_addr);
    return result;
}

// A TCP listener on an IPv4 address; port 0 takes a free one. *boundPort
// (when given) gets the port. INVALID_SOCKET when it cannot listen there.
inline SOCKET ListenTcp(int backlog, unsigned short* boundPort, const char* address = "127.0.0.1",
                        unsigned short port = 0, int typeFlags = 0, bool reuseAddress = false)
{
    IWinSockApi& api = *g_pWinSockApi;
    const SOCKET s = api.WSASocketW(AF_INET, SOCK_STREAM | typeFlags, 0, nullptr, 0, 0);
    if (s == INVALID_SOCKET) return s;
    const int one = 1;
    if (reuseAddress) api.setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in bound = Ipv4Address(address, port);
    int length = sizeof bound;
    if (api.bind(s, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 || api.listen(s, backlog) != 0 ||
        api.getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        api.closesocket(s);
        return INVALID_SOCKET;
    }
    if (boundPort) *boundPort = ntohs(bound.sin_port);
    return s;
}

// A TCP socket connecting to an IPv4 address. *connected (when given) says
// whether the connect succeeded at once (a non-blocking one is under way).
inline SOCKET ConnectTcp(const char* address, unsigned short port, int typeFlags = 0, bool* connected = nullptr)
{
    IWinSockApi& api = *g_pWinSockApi;
    const SOCKET s = api.WSASocketW(AF_INET, SOCK_STREAM | typeFlags, 0, nullptr, 0, 0);
    if (s == INVALID_SOCKET) return s;
    const sockaddr_in peer = Ipv4Address(address, port);
    const bool ok = api.WSAConnect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer, nullptr, nullptr,
                                   nullptr, nullptr) == 0;
    if (connected) *connected = ok;
    return s;
}

// The events that came within `milliseconds` (-1: no limit); 0 when none did.
inline short WaitForSocket(SOCKET s, short events, int milliseconds)
{
    WSAPOLLFD entry{s, events, 0};
    return g_pWinSockApi->WSAPoll(&entry, 1, milliseconds) > 0 ? entry.revents : 0;
}

// A connection accepted within `milliseconds`; INVALID_SOCKET when none came.
inline SOCKET AcceptWithin(SOCKET listener, int milliseconds)
{
    if (!(WaitForSocket(listener, POLLIN, milliseconds) & POLLIN)) return INVALID_SOCKET;
    return g_pWinSockApi->accept(listener, nullptr, nullptr);
}

// Sends every byte; false when the connection failed first.
inline bool SendAll(SOCKET s, const char* data, size_t size)
{
    for (size_t sent = 0; sent < size;) {
        const int n = g_pWinSockApi->send(s, data + sent, static_cast<int>(size - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

inline bool SendAll(SOCKET s, const std::string& data)
{
    return SendAll(s, data.data(), data.size());
}

// How a stream ended for the peer that read it to its end: the bytes it
// counted, and `error` 0 for an orderly end (recv answered 0), the error of
// the failed recv (WSAECONNRESET: reset), or -1 when nothing more came
// within the wait. `received` (when given) gets the bytes appended.
struct StreamEnd {
    size_t bytes = 0;
    int error = 0;
};

inline StreamEnd ReadToEnd(SOCKET s, int milliseconds, std::string* received = nullptr)
{
    StreamEnd end;
    char block[65536];
    for (;;) {
        if (!(WaitForSocket(s, POLLIN, milliseconds) & (POLLIN | POLLHUP | POLLERR))) {
            end.error = -1;
            return end;
        }
        const int n = g_pWinSockApi->recv(s, block, sizeof block, 0);
        if (n == 0) return end;
        if (n < 0) {
            end.error = g_pWinSockApi->WSAGetLastError();
            return end;
        }
        end.bytes += static_cast<size_t>(n);
        if (received) received->append(block, static_cast<size_t>(n));
    }
}

// A muted socket's kernel sends nothing: its acknowledgements are lost as
// on a network that drops them, and the other end sees only what came
// before and after (say the reset of a close). Its packets carry a mark
// that a routing rule drops, ahead of the local table's rule so that
// loopback traffic meets it too.
//
// CanMuteSockets puts the rule in place; it needs root in a network
// namespace whose only interface is a loopback (scripts/test.sh runs the
// tests in one), since it moves the local table's rule. Anything else in
// that namespace routes as before. False, with the reason in *why, when it
// cannot.
constexpr int kMutedMark = 0x7466;

inline bool CanMuteSockets(std::string* why)
{
    if (::geteuid() != 0) {
        *why = "muting a socket needs root";
        return false;
    }
    // A namespace with nothing but a loopback is a test run's own.
    bool loopbackOnly = true;
    if (struct if_nameindex* names = ::if_nameindex()) {
        for (const struct if_nameindex* name = names; name->if_index != 0; ++name)
            loopbackOnly = loopbackOnly && std::string(name->if_name) == "lo";
        ::if_freenameindex(names);
    }
    if (!loopbackOnly) {
        *why = "muting a socket changes the routing rules: it runs only in a network namespace of its own";
        return false;
    }
    // Each step may have been done already (by another test process).
    const auto run = [](const char* command) { return std::system(command) == 0; };
    run("ip rule add pref 1 lookup local 2>/dev/null");
    run("ip rule del pref 0 lookup local 2>/dev/null");
    run("ip rule add pref 0 fwmark 0x7466 blackhole 2>/dev/null");
    if (!run("ip rule show pref 0 | grep -q 'fwmark 0x7466 blackhole'") ||
        run("ip rule show pref 0 | grep -q 'lookup local'")) {
        *why = "the routing rule that drops a muted socket's packets could not be put in place";
        return false;
    }
    return true;
}

// Mutes or unmutes a connected socket; its next packet takes the new route.
inline bool MuteSocket(SOCKET s, bool muted)
{
    const int mark = muted ? kMutedMark : 0;
    return g_pWinSockApi->setsockopt(s, SOL_SOCKET, SO_MARK, reinterpret_cast<const char*>(&mark), sizeof mark) == 0;
}

}  // namespace ZRWinApi
