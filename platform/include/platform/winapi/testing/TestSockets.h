// Socket peers for tests (listeners, clients, bounded waits), made through
// the sockets facade that is installed when they are called.
//
//     unsigned short port = 0;
//     SOCKET listener = ZRWinApi::ListenTcp(4, &port);
//     SOCKET peer = ZRWinApi::AcceptWithin(listener, 5000);
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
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

}  // namespace ZRWinApi
