// The sockets facade on the platform's sockets: each call forwards, and a
// failure's errno becomes the thread's Windows Sockets error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/winapi/IWinSockApi.h"
#include "winapi/Undestroyed.h"
#include "winapi/kernel/ThreadState.h"

namespace ZRWinApi {
namespace {

// Per-thread, like WSAGetLastError on Windows. Successful calls leave it unchanged.
thread_local int t_lastError = 0;
// Registers a hook that sets this thread's error back to 0 whenever the thread-state layer runs
// its resets.
[[maybe_unused]] const bool s_lastErrorReset = Kernel::AddThreadStateReset([] { t_lastError = 0; });

// Maps errno values to WSA codes; several errno values share one code, such as EPIPE and
// ECONNRESET.
int WsaErrorFromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EINPROGRESS:
    case EAGAIN: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // Left in the numbering's range, so a trace line still tells it apart.
    default: return 10000 + error;
    }
}

// The resolver's answers in the Windows Sockets numbering.
int WsaErrorFromResolver(int error)
{
    // The resolver reports through its return value rather than errno, except for EAI_SYSTEM.
    switch (error) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_NODATA: return WSANO_DATA;
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_MEMORY: return WSA_NOT_ENOUGH_MEMORY;
    case EAI_BADFLAGS:
    case EAI_OVERFLOW: return WSAEINVAL;
    case EAI_SERVICE: return WSATYPE_NOT_FOUND;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_SYSTEM: return WsaErrorFromErrno(errno);
    // Unknown resolver codes are treated as permanent failures.
    default: return WSANO_RECOVERY;
    }
}

// Notes the error of a failed call (a negative result) for WSAGetLastError.
int Checked(long result)
{
    // Only a negative result is a failure; 0 from recv, meaning the peer closed, passes through.
    if (result < 0) {
        t_lastError = WsaErrorFromErrno(errno);
        return SOCKET_ERROR;
    }
    // The narrowing is safe because byte counts are bounded by an int length, and recvmsg clamps
    // its count before calling here.
    return static_cast<int>(result);
}

// Returns the WSA code itself, as getaddrinfo does on Windows, and also records it for
// WSAGetLastError when it is non-zero.
INT Resolved(int result)
{
    const INT error = WsaErrorFromResolver(result);
    if (error != 0) t_lastError = error;
    return error;
}

// Negative lengths from callers become 0 instead of huge size_t values.
size_t Length(int length)
{
    return length < 0 ? 0 : static_cast<size_t>(length);
}

}  // namespace

// IWinSockApi on POSIX sockets. A SOCKET is the descriptor itself, so closesocket is close.
class CWinSockApi : public IWinSockApi {
public:
    SOCKET WSASocketW(int af, int type, int protocol, WSAPROTOCOL_INFOW* protocolInfo, GROUP group, DWORD) override
    {
        // Protocol-info structures and socket groups are refused with WSAEINVAL; the flags
        // argument is ignored.
        if (protocolInfo || group != 0) {
            t_lastError = WSAEINVAL;
            return INVALID_SOCKET;
        }
        // SOCK_CLOEXEC keeps the socket out of programs started with exec.
        return Checked(::socket(af, type | SOCK_CLOEXEC, protocol));
    }
    int setsockopt(SOCKET s, int level, int name, const char* value, int length) override
    {
        return Checked(::setsockopt(s, level, name, value, static_cast<socklen_t>(Length(length))));
    }
    int WSAConnect(SOCKET s, const sockaddr* name, int nameLength, WSABUF* callerData, WSABUF* calleeData, QOS* sqos,
                   QOS* gqos) override
    {
        // Connect-time data and QOS have no POSIX equivalent, so asking for them fails with
        // WSAEOPNOTSUPP.
        if (callerData || calleeData || sqos || gqos) {
            t_lastError = WSAEOPNOTSUPP;
            return SOCKET_ERROR;
        }
        return Checked(::connect(s, name, static_cast<socklen_t>(Length(nameLength))));
    }
    int shutdown(SOCKET s, int how) override { return Checked(::shutdown(s, how)); }
    int closesocket(SOCKET s) override { return Checked(::close(s)); }
    int bind(SOCKET s, const sockaddr* name, int nameLength) override
    {
        return Checked(::bind(s, name, static_cast<socklen_t>(Length(nameLength))));
    }
    int listen(SOCKET s, int backlog) override { return Checked(::listen(s, backlog)); }
    SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) override
    {
        // The in/out length uses a socklen_t copy; a null addressLength passes null so no address
        // is returned.
        socklen_t length = addressLength ? static_cast<socklen_t>(Length(*addressLength)) : 0;
        const int result = Checked(::accept4(s, address, addressLength ? &length : nullptr, SOCK_CLOEXEC));
        // The length is written back only on success.
        if (result >= 0 && addressLength) *addressLength = static_cast<int>(length);
        return result;
    }
    int recv(SOCKET s, char* buffer, int length, int flags) override
    {
        return Checked(::recv(s, buffer, Length(length), flags));
    }
    int send(SOCKET s, const char* buffer, int length, int flags) override
    {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, which becomes WSAECONNRESET,
        // instead of a SIGPIPE.
        return Checked(::send(s, buffer, Length(length), flags | MSG_NOSIGNAL));
    }
    INT getaddrinfo(const char* node, const char* service, const ADDRINFOA* hints, ADDRINFOA** result) override
    {
        return Resolved(::getaddrinfo(node, service, hints, result));
    }
    void freeaddrinfo(ADDRINFOA* info) override
    {
        // A null list is accepted and ignored.
        if (info) ::freeaddrinfo(info);
    }
    // Formats an IPv4 or IPv6 address as text, with the port and scope when they are non-zero. On
    // a short buffer it fails with WSAEFAULT and reports the size needed.
    INT WSAAddressToStringW(const sockaddr* address, DWORD addressLength, WSAPROTOCOL_INFOW*, LPWSTR text,
                            DWORD* textLength) override
    {
        if (!address || !textLength) {
            t_lastError = WSAEFAULT;
            return SOCKET_ERROR;
        }
        char numeric[INET6_ADDRSTRLEN] = {};
        std::string result;
        // The length check keeps the cast from reading past what the caller supplied.
        if (address->sa_family == AF_INET && addressLength >= sizeof(sockaddr_in)) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(address);
            inet_ntop(AF_INET, &in->sin_addr, numeric, sizeof numeric);
            result = numeric;
            if (in->sin_port != 0) result += ":" + std::to_string(ntohs(in->sin_port));
        } else if (address->sa_family == AF_INET6 && addressLength >= sizeof(sockaddr_in6)) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
            inet_ntop(AF_INET6, &in6->sin6_addr, numeric, sizeof numeric);
            result = numeric;
            if (in6->sin6_scope_id != 0) result += "%" + std::to_string(in6->sin6_scope_id);
            // With a port, IPv6 is bracketed, for example "[fe80::1%2]:80".
            if (in6->sin6_port != 0) result = "[" + result + "]:" + std::to_string(ntohs(in6->sin6_port));
        } else {
            t_lastError = WSAEINVAL;
            return SOCKET_ERROR;
        }
        // Counts the terminator, matching the Windows convention for textLength.
        const DWORD needed = static_cast<DWORD>(result.size() + 1);
        if (!text || *textLength < needed) {
            *textLength = needed;
            t_lastError = WSAEFAULT;
            return SOCKET_ERROR;
        }
        // The formatted address is ASCII, so widening one char at a time is enough.
        for (size_t i = 0; i < result.size(); ++i) text[i] = static_cast<wchar_t>(result[i]);
        text[result.size()] = L'\0';
        *textLength = needed;
        return 0;
    }
    // Returns the last failure on this thread.
    int WSAGetLastError() override { return t_lastError; }
    // The WSAPOLLFD array is handed straight to poll.
    int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout) override { return Checked(::poll(fds, count, timeout)); }
    int getsockopt(SOCKET s, int level, int name, char* value, int* length) override
    {
        // A null length passes a size of 0.
        socklen_t size = length ? static_cast<socklen_t>(Length(*length)) : 0;
        const int result = Checked(::getsockopt(s, level, name, value, &size));
        if (result == 0 && length) *length = static_cast<int>(size);
        // A socket's pending error comes in the facade's numbering too.
        if (result == 0 && level == SOL_SOCKET && name == SO_ERROR && size >= sizeof(int)) {
            int error = 0;
            std::memcpy(&error, value, sizeof error);
            error = WsaErrorFromErrno(error);
            std::memcpy(value, &error, sizeof error);
        }
        return result;
    }
    int getsockname(SOCKET s, sockaddr* name, int* nameLength) override
    {
        socklen_t size = nameLength ? static_cast<socklen_t>(Length(*nameLength)) : 0;
        const int result = Checked(::getsockname(s, name, &size));
        if (result == 0 && nameLength) *nameLength = static_cast<int>(size);
        return result;
    }
    int getpeername(SOCKET s, sockaddr* name, int* nameLength) override
    {
        socklen_t size = nameLength ? static_cast<socklen_t>(Length(*nameLength)) : 0;
        const int result = Checked(::getpeername(s, name, &size));
        if (result == 0 && nameLength) *nameLength = static_cast<int>(size);
        return result;
    }
    INT getnameinfo(const sockaddr* address, int addressLength, char* host, DWORD hostLength, char* service,
                    DWORD serviceLength, int flags) override
    {
        // Errors come back through Resolved, as with getaddrinfo.
        return Resolved(::getnameinfo(address, static_cast<socklen_t>(Length(addressLength)), host, hostLength,
                                      service, serviceLength, flags));
    }
    int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) override
    {
        // Uses MSG_NOSIGNAL, as send does.
        return Checked(
            ::sendto(s, buffer, Length(length), flags | MSG_NOSIGNAL, to, static_cast<socklen_t>(Length(toLength))));
    }
    int recvmsg(SOCKET s, msghdr* message, int flags) override
    {
        const ssize_t received = ::recvmsg(s, message, flags);
        // The count is clamped to INT_MAX before Checked narrows it to int.
        return Checked(received > INT_MAX ? INT_MAX : received);
    }
};

namespace {
// The facade object is s_winSockApi.value.
constinit CUndestroyed<CWinSockApi> s_winSockApi;
}

// Points at the wrapped instance, not at the wrapper.
IWinSockApi* g_pWinSockApi = &s_winSockApi.value;

}  // namespace ZRWinApi
