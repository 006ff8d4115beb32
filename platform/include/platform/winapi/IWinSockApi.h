// The sockets facade, reached through ZRWinApi::g_pWinSockApi.
//
// Each operation takes the arguments of the sockets call it is named after
// and answers its result: SOCKET_ERROR (or INVALID_SOCKET) on failure, with
// the Windows Sockets error code (WSAEWOULDBLOCK ...) for WSAGetLastError on
// the calling thread. Nothing above the facade reads errno. Addresses are the
// system's own (sockaddr, addrinfo, AF_* and SOL_* values of this platform).
// Stateless: any thread may call any operation at any time.
#pragma once

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/WinTypes.h"

namespace ZRWinApi {

using SOCKET = int;  // a descriptor, so sockets still meet poll and the SOAP runtime
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;
using ADDRINFOA = addrinfo;
using WSAPOLLFD = pollfd;
using GROUP = unsigned int;
struct WSAPROTOCOL_INFOW;  // never needed here: callers pass null
struct WSABUF;
struct QOS;

// shutdown directions
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

// Windows Sockets error codes (WSAGetLastError)
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;

class IWinSockApi {
public:
    virtual ~IWinSockApi() = default;

    // The new socket never passes to child processes. `type` may carry this
    // platform's SOCK_NONBLOCK; protocol information and group must be null/0.
    virtual SOCKET WSASocketW(int af, int type, int protocol, WSAPROTOCOL_INFOW* protocolInfo, GROUP group,
                              DWORD flags) = 0;
    virtual int setsockopt(SOCKET s, int level, int name, const char* value, int length) = 0;
    // Caller and callee data and the qualities of service must be null. A
    // non-blocking socket answers SOCKET_ERROR with WSAEWOULDBLOCK while the
    // connection is under way.
    virtual int WSAConnect(SOCKET s, const sockaddr* name, int nameLength, WSABUF* callerData, WSABUF* calleeData,
                           QOS* sqos, QOS* gqos) = 0;
    virtual int shutdown(SOCKET s, int how) = 0;
    virtual int closesocket(SOCKET s) = 0;
    virtual int bind(SOCKET s, const sockaddr* name, int nameLength) = 0;
    virtual int listen(SOCKET s, int backlog) = 0;
    // The accepted socket never passes to child processes.
    virtual SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) = 0;
    virtual int recv(SOCKET s, char* buffer, int length, int flags) = 0;
    // A peer that has gone answers an error, never a signal.
    virtual int send(SOCKET s, const char* buffer, int length, int flags) = 0;
    // 0 or a Windows Sockets error code (WSAHOST_NOT_FOUND ...).
    virtual INT getaddrinfo(const char* node, const char* service, const ADDRINFOA* hints, ADDRINFOA** result) = 0;
    virtual void freeaddrinfo(ADDRINFOA* info) = 0;
    // The numeric text of an address: "a.b.c.d" or "a:b::c%zone", with
    // ":port" (IPv6 in brackets) when the port is not 0. A buffer too small
    // answers SOCKET_ERROR, WSAEFAULT and the length needed (with the null).
    virtual INT WSAAddressToStringW(const sockaddr* address, DWORD addressLength, WSAPROTOCOL_INFOW* protocolInfo,
                                    LPWSTR text, DWORD* textLength) = 0;
    virtual int WSAGetLastError() = 0;

    // Calls of the platform's sockets that the list above has no slot for.
    virtual int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout) = 0;
    // SO_ERROR answers the pending error as a Windows Sockets code.
    virtual int getsockopt(SOCKET s, int level, int name, char* value, int* length) = 0;
    virtual int getsockname(SOCKET s, sockaddr* name, int* nameLength) = 0;
    virtual int getpeername(SOCKET s, sockaddr* name, int* nameLength) = 0;
    // 0 or a Windows Sockets error code, as getaddrinfo.
    virtual INT getnameinfo(const sockaddr* address, int addressLength, char* host, DWORD hostLength, char* service,
                            DWORD serviceLength, int flags) = 0;
    // A peer that has gone answers an error, never a signal.
    virtual int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) = 0;
    // One datagram with its control data (the arrival interface); the
    // platform's counterpart of the message-read extension.
    virtual int recvmsg(SOCKET s, msghdr* message, int flags) = 0;
};

extern IWinSockApi* g_pWinSockApi;

// Forwarding base: every operation calls the same operation of a target (by
// default the real facade). A test double derives from it and overrides only
// what it fakes.
class CWinSockApiWrapper : public IWinSockApi {
public:
    explicit CWinSockApiWrapper(IWinSockApi* target = g_pWinSockApi) : m_target(target) {}

    SOCKET WSASocketW(int af, int type, int protocol, WSAPROTOCOL_INFOW* protocolInfo, GROUP group,
                      DWORD flags) override
    {
        return m_target->WSASocketW(af, type, protocol, protocolInfo, group, flags);
    }
    int setsockopt(SOCKET s, int level, int name, const char* value, int length) override
    {
        return m_target->setsockopt(s, level, name, value, length);
    }
    int WSAConnect(SOCKET s, const sockaddr* name, int nameLength, WSABUF* callerData, WSABUF* calleeData, QOS* sqos,
                   QOS* gqos) override
    {
        return m_target->WSAConnect(s, name, nameLength, callerData, calleeData, sqos, gqos);
    }
    int shutdown(SOCKET s, int how) override { return m_target->shutdown(s, how); }
    int closesocket(SOCKET s) override { return m_target->closesocket(s); }
    int bind(SOCKET s, const sockaddr* name, int nameLength) override { return m_target->bind(s, name, nameLength); }
    int listen(SOCKET s, int backlog) override { return m_target->listen(s, backlog); }
    SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) override
    {
        return m_target->accept(s, address, addressLength);
    }
    int recv(SOCKET s, char* buffer, int length, int flags) override
    {
        return m_target->recv(s, buffer, length, flags);
    }
    int send(SOCKET s, const char* buffer, int length, int flags) override
    {
        return m_target->send(s, buffer, length, flags);
    }
    INT getaddrinfo(const char* node, const char* service, const ADDRINFOA* hints, ADDRINFOA** result) override
    {
        return m_target->getaddrinfo(node, service, hints, result);
    }
    void freeaddrinfo(ADDRINFOA* info) override { m_target->freeaddrinfo(info); }
    INT WSAAddressToStringW(const sockaddr* address, DWORD addressLength, WSAPROTOCOL_INFOW* protocolInfo,
                            LPWSTR text, DWORD* textLength) override
    {
        return m_target->WSAAddressToStringW(address, addressLength, protocolInfo, text, textLength);
    }
    int WSAGetLastError() override { return m_target->WSAGetLastError(); }
    int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout) override { return m_target->WSAPoll(fds, count, timeout); }
    int getsockopt(SOCKET s, int level, int name, char* value, int* length) override
    {
        return m_target->getsockopt(s, level, name, value, length);
    }
    int getsockname(SOCKET s, sockaddr* name, int* nameLength) override
    {
        return m_target->getsockname(s, name, nameLength);
    }
    int getpeername(SOCKET s, sockaddr* name, int* nameLength) override
    {
        return m_target->getpeername(s, name, nameLength);
    }
    INT getnameinfo(const sockaddr* address, int addressLength, char* host, DWORD hostLength, char* service,
                    DWORD serviceLength, int flags) override
    {
        return m_target->getnameinfo(address, addressLength, host, hostLength, service, serviceLength, flags);
    }
    int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) override
    {
        return m_target->sendto(s, buffer, length, flags, to, toLength);
    }
    int recvmsg(SOCKET s, msghdr* message, int flags) override { return m_target->recvmsg(s, message, flags); }

protected:
    IWinSockApi* Target() const { return m_target; }

private:
    IWinSockApi* m_target;
};

}  // namespace ZRWinApi
