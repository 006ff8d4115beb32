/*
 * Runs one WS-Discovery exchange over a SOAP runtime context. The constructor replaces the
 * context's open, send, receive and header hooks, and the replacements call the saved originals
 * whenever the transport is a stream. SendProbe and SendResolve each send under a fresh message
 * id. A reply is then read in three steps: ReceiveBegin reads the header and refuses repeated ids,
 * one ReceiveHello, ReceiveBye, ReceiveProbeMatches or ReceiveResolveMatches call parses the body,
 * and ReceiveEnd frees what was parsed. Bind puts a UDP socket on the wildcard address and keeps
 * only datagrams that arrive through the chosen interface. Incoming bytes pass through a UTF-8
 * check that overwrites invalid sequences.
 */
#include "session/CWSDSession.h"

#include "DiscoveryLog.h"
#include "engine/CAdapterAddresses.h"

#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;

namespace ZRDiscovery {

using ZRWinApi::g_pWinSockApi;

// The decimal digits after the last '%' are accumulated as unsigned: "fe80::1%12" gives 12. A name
// zone such as "%eth0", or no '%' at all, gives 0.
unsigned ScopeIdOf(const char* address)
{
    const char* percent = address ? std::strrchr(address, '%') : nullptr;
    if (!percent) return 0;
    unsigned value = 0;
    for (const char* p = percent + 1; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');
    return value;
}

int DatagramCopies(int connectFlags)
{
    // A broadcast message is sent 4 times; any other is sent 2 times.
    return (connectFlags & kConnectBroadcast) ? 4 : 2;
}

unsigned FirstDatagramDelay()
{
    // Between 50 and 250 milliseconds inclusive.
    return 50 + static_cast<unsigned>(std::rand() % 201);
}

unsigned InterfaceIndexOf(const char* localAddress)
{
    if (!localAddress || !*localAddress) return 0;
    const bool ipv6 = std::strchr(localAddress, ':') != nullptr;
    if (ipv6 && ScopeIdOf(localAddress) != 0) return ScopeIdOf(localAddress);
    std::string host(localAddress);
    // Without a '%', find gives npos and the whole text is kept.
    host = host.substr(0, host.find('%'));
    unsigned char wanted[16];
    // 16 bytes fit either family; IPv4 compares only the first 4.
    if (inet_pton(ipv6 ? AF_INET6 : AF_INET, host.c_str(), wanted) != 1) return 0;
    CAdapterAddresses adapters;
    if (!adapters.Enum()) return 0;
    for (const ZRWinApi::IP_ADAPTER_ADDRESSES* adapter = adapters.GetFirst(); adapter; adapter = adapter->Next) {
        for (const auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (!ipv6 && address->sa_family == AF_INET &&
                std::memcmp(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr, wanted, 4) == 0)
                return adapter->IfIndex;
            if (ipv6 && address->sa_family == AF_INET6 &&
                std::memcmp(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, wanted, 16) == 0)
                return adapter->Ipv6IfIndex;
        }
    }
    return 0;
}

namespace {

std::string UdpEndpoint(const char* host)
{
    return std::strchr(host, ':') ? std::string("soap.udp://[") + host + "]:" + std::to_string(kWsdPort)
                                  : std::string("soap.udp://") + host + ":" + std::to_string(kWsdPort);
}

std::string DirectedEndpoint(const char* host)
{
    static const char* kPath = "/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery";
    // No port is written, so the URL leaves the port to the scheme's default.
    return std::strchr(host, ':') ? std::string("http://[") + host + "]" + kPath
                                  : std::string("http://") + host + kPath;
}

// The directed probe's target may be an address a printer reported about
// itself: only a host name or a numeric address (with an IPv6 zone) goes into
// the URL, never a user, port, path or query.
bool IsHostText(const char* host)
{
    if (!host || !*host) return false;
    for (const char* p = host; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':' && c != '%') return false;
    }
    return true;
}

bool HasUuid(const qmd__VendorExtensionType& v)
{
    // Every received message kind is accepted only when its vendor extension carries a UUID.
    return v.dd__UUID != nullptr;
}

}  // namespace

// The texts of a message stay in the UTF-8 it came in (without
// SOAP_C_UTFSTRING the engine would cut each character to its low byte).
CWSDSession::CWSDSession() : m_soap(soap_new1(SOAP_IO_UDP | SOAP_C_UTFSTRING))
{
    InitDiscoverySoap(m_soap);
    m_soap->recv_timeout = -1;  // never wait for data that has not arrived
    // Per-read time-outs alone let a peer that trickles its bytes hold the
    // session for ever.
    m_soap->transfer_timeout = kTransferTimeoutSeconds;
    // The static hooks find their session through this pointer.
    m_soap->user = this;
    // The saved originals serve stream transports and the header names the replacement does not
    // check.
    m_streamSend = m_soap->fsend;
    m_streamReceive = m_soap->frecv;
    m_streamOpen = m_soap->fopen;
    m_parseHeader = m_soap->fparsehdr;
    m_soap->fopen = OpenConnection;
    m_soap->fparsehdr = ParseHeader;
    m_soap->fsend = SendDatagram;
    m_soap->frecv = ReceiveDatagram;
}

CWSDSession::~CWSDSession()
{
    // The socket is closed before the context is freed, and with it the watcher thread stops.
    CloseSocket();
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_free(m_soap);
}

void CWSDSession::CloseSocket()
{
    // The watcher looks at the socket until it is gone.
    m_readEvent.reset();
    if (soap_valid_socket(m_soap->socket)) {
        // A bound listener's socket is the runtime's master socket too.
        if (m_soap->master == m_soap->socket) m_soap->master = SOAP_INVALID_SOCKET;
        soap_closesock(m_soap);
    }
    // What the runtime left open is closed by its owner.
    if (soap_valid_socket(m_soap->socket))
        ZRWinApi::CUniqueSocket(std::exchange(m_soap->socket, SOAP_INVALID_SOCKET)).Close();
}

HANDLE CWSDSession::GetReadEvent()
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CWSDSession::GetReadEvent");
    if (!soap_valid_socket(m_soap->socket)) return nullptr;
    // The event is made once per socket. A failed attempt is dropped, so a later call tries again.
    if (!m_readEvent) {
        m_readEvent = std::make_unique<CSocketReadEvent>(m_soap->socket);
        if (!m_readEvent->Event()) {
            ZR_LOG(LOG_ERROR, L"WSACreateEvent failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
            m_readEvent.reset();
            return nullptr;
        }
    }
    return m_readEvent->Event();
}

bool CWSDSession::Bind(const char* localAddress)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::Bind");
    // A socket bound to a unicast address receives no multicast here: bind
    // the wildcard address and keep only what arrives through the local
    // address's interface.
    const bool ipv6 = std::strchr(localAddress, ':') != nullptr;
    m_soap->bind_flags = SO_REUSEADDR;
    m_interfaceIndex = InterfaceIndexOf(localAddress);
    ZRWinApi::IWinSockApi& sockets = *g_pWinSockApi;
    ZRWinApi::CUniqueSocket owned(sockets.WSASocketW(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0, nullptr, 0, 0));
    const ZRWinApi::SOCKET fd = owned.Get();
    // An address that no local adapter owns fails the bind; the failure is logged as
    // WSAEADDRNOTAVAIL.
    bool ok = owned.IsValid() && m_interfaceIndex != 0;
    const int on = 1, off = 0;
    const char* const onValue = reinterpret_cast<const char*>(&on);
    const char* const offValue = reinterpret_cast<const char*>(&off);
    // SO_REUSEADDR lets other listeners share the discovery port on the wildcard address.
    ok = ok && sockets.setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, onValue, sizeof(on)) == 0;
    if (ok && ipv6) {
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_port = htons(kWsdPort);
        // V6ONLY keeps IPv4 traffic off the IPv6 socket. PKTINFO makes each datagram's arrival
        // interface known to ReadDatagram, which filters on it.
        ok = sockets.setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, onValue, sizeof(on)) == 0 &&
             sockets.setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, onValue, sizeof(on)) == 0 &&
             sockets.bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) == 0;
#ifdef IPV6_MULTICAST_ALL
        // The result is not checked, so the bind does not depend on this option.
        sockets.setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_ALL, offValue, sizeof(off));
#endif
    } else if (ok) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(kWsdPort);
        ok = sockets.setsockopt(fd, IPPROTO_IP, IP_PKTINFO, onValue, sizeof(on)) == 0 &&
             sockets.setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, offValue, sizeof(off)) == 0 &&
             sockets.bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) == 0;
    }
    if (!ok) {
        const int error = m_interfaceIndex == 0 ? ZRWinApi::WSAEADDRNOTAVAIL : sockets.WSAGetLastError();
        ZR_LOG(LOG_ERROR, L"soap_bind(%S, %ld) failed, err=%d", localAddress, static_cast<long>(kWsdPort), error);
        return zrLog.SetReturn(false);
    }
    // The previous socket is closed only after the new one is ready. On failure the old socket
    // stays and the new one is closed by its owner.
    CloseSocket();
    m_soap->master = fd;
    m_soap->socket = owned.Release();  // the runtime's from here on
    return zrLog.SetReturn(true);
}

int CWSDSession::SendDatagram(struct soap* soap, const char* data, size_t length)
{
    auto* self = static_cast<CWSDSession*>(soap->user);
    // With a stream transport, or with no peer address, the runtime's own send is used unchanged.
    if (!(soap->omode & SOAP_IO_UDP) || soap->peerlen == 0) return self->m_streamSend(soap, data, length);
    // SOAP-over-UDP repeats every message; later copies are dropped by the
    // receivers' message-id caches.
    unsigned delay = FirstDatagramDelay();
    const int copies = DatagramCopies(soap->connect_flags);
    for (int copy = 0; copy < copies; ++copy) {
        ZRWinApi::g_pKernelApi->Sleep(delay);
        if (g_pWinSockApi->sendto(soap->socket, data, static_cast<int>(length), 0, &soap->peer.addr,
                                  static_cast<int>(soap->peerlen)) < 0) {
            // Only a failed first copy is an error. A later failure stops the repeats, and the
            // send still counts as done.
            if (copy > 0) break;
            soap->errnum = g_pWinSockApi->WSAGetLastError();
            return SOAP_EOF;
        }
        delay = std::min(delay * 2, 500u);
    }
    return SOAP_OK;
}

// The pending count and byte range carry over between calls, so a sequence split across two reads
// is still checked. For example, E2 82 AC passes. In E2 28, the 28 is out of range, so E2 becomes
// kSub and 28 is then examined as a byte of its own.
void CWSDSession::Utf8Marker::Mark(char* bytes, size_t length)
{
    start = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (pending > 0) {
            if (b >= low && b <= high) {
                low = 0x80;
                high = 0xBF;
                --pending;
                continue;
            }
            // Only the bytes before the one that broke the sequence are replaced. That byte falls
            // through and is examined as the start of a new character.
            for (size_t j = start; j < i; ++j) bytes[j] = kSub;  // a cut sequence
            pending = 0;
        }
        if (b < 0x80) continue;
        // The first continuation byte's range rules out overlong forms,
        // surrogates and code points past U+10FFFF.
        pending = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        if (pending == 0) {
            // A byte that cannot start a sequence, such as C0, C1 or a stray continuation byte, is
            // replaced on its own.
            bytes[i] = kSub;
            continue;
        }
        start = i;
        low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        // For example, after ED the next byte must lie in 80–9F, so ED A0, which would encode a
        // surrogate, is cut.
        high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    }
}

void CWSDSession::Utf8Marker::End(char* bytes, size_t length)
{
    // A sequence still unfinished at the end of the message is replaced. The state is then reset
    // for the next message.
    if (pending > 0)
        for (size_t j = start; j < length; ++j) bytes[j] = kSub;
    *this = Utf8Marker();
}

// The runtime reads the body of an error answer whole, allocating what its
// Content-Length says first: a length that is no plain number, or longer
// than any message, is refused before that. The name is matched as the
// runtime matches it ("-" stands for any character).
int CWSDSession::ParseHeader(struct soap* soap, const char* key, const char* value)
{
    auto* self = static_cast<CWSDSession*>(soap->user);
    if (key != nullptr && value != nullptr && soap_tag_cmp(key, "Content-Length") == 0) {
        std::string_view text(value);
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        unsigned long long length = 0;
        // from_chars takes no sign or blanks, so after trimming, "  42 " gives 42, while "+42",
        // "4x2" and an empty value all give SOAP_LENGTH.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
        if (text.empty() || error != std::errc{} || end != text.data() + text.size() || length > kMaxMessageBytes)
            return soap->error = SOAP_LENGTH;
    }
    // Every other header, and an accepted length, goes on to the saved parser.
    return self->m_parseHeader(soap, key, value);
}

size_t CWSDSession::ReceiveDatagram(struct soap* soap, char* buffer, size_t length)
{
    auto* self = static_cast<CWSDSession*>(soap->user);
    // Datagram mode applies when input is UDP and no input stream is set.
    const bool datagram = (soap->imode & SOAP_IO_UDP) && !soap->is;
    const size_t received =
        datagram ? self->ReadDatagram(soap, buffer, length) : self->m_streamReceive(soap, buffer, length);
    // A text that is not UTF-8 is emptied by the record, which keeps the rest.
    self->m_utf8.Mark(buffer, received);
    // A datagram is a whole message, so it is closed at once. A stream keeps its state across
    // reads until a read returns 0.
    if (datagram || received == 0) self->m_utf8.End(buffer, received);
    return received;
}

size_t CWSDSession::ReadDatagram(struct soap* soap, char* buffer, size_t length)
{
    // One datagram is one message: never read into the next one.
    while (!m_datagramRead) {
        alignas(cmsghdr) char control[256];
        iovec io{buffer, length};
        msghdr message{};
        message.msg_name = &soap->peer.storage;
        message.msg_namelen = sizeof(soap->peer.storage);
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        // With MSG_DONTWAIT, a socket with nothing waiting fails at once; 0 is returned and the
        // error number is recorded.
        const int received = g_pWinSockApi->recvmsg(soap->socket, &message, MSG_DONTWAIT);
        if (received < 0) {
            soap->errnum = g_pWinSockApi->WSAGetLastError();
            return 0;
        }
        // The sender's address is kept for LastSender and for replies.
        soap->peerlen = message.msg_namelen;
        unsigned arrivedOn = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                arrivedOn = static_cast<unsigned>(reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex);
            else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO)
                arrivedOn = reinterpret_cast<const in6_pktinfo*>(CMSG_DATA(c))->ipi6_ifindex;
        }
        // Without an interface filter every datagram is taken. With a filter, a datagram that
        // carries no packet info has index 0 and is skipped too, and the loop reads the next one.
        if (m_interfaceIndex != 0 && arrivedOn != m_interfaceIndex) continue;  // another interface's datagram
        m_datagramRead = true;
        return static_cast<size_t>(received);
    }
    return 0;
}

DatagramSender CWSDSession::LastSender() const
{
    DatagramSender sender;
    char text[NI_MAXHOST];
    // With no sender, or a failed lookup, the answer is an empty sender.
    if (m_soap->peerlen == 0 || g_pWinSockApi->getnameinfo(&m_soap->peer.addr, static_cast<int>(m_soap->peerlen),
                                                           text, sizeof(text), nullptr, 0, NI_NUMERICHOST) != 0)
        return sender;
    sender.address = text;
    // The zone is cut from the text and, for IPv6, kept as a number in scopeId.
    sender.address = sender.address.substr(0, sender.address.find('%'));
    if (m_soap->peer.addr.sa_family == AF_INET6)
        sender.scopeId = reinterpret_cast<const sockaddr_in6*>(&m_soap->peer.storage)->sin6_scope_id;
    return sender;
}

bool CWSDSession::AddMembership(const char* group, const char* localAddress)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::AddMembership");
    if (std::strchr(localAddress, ':')) {
        ipv6_mreq request{};
        ZRWinApi::ADDRINFOA* result = nullptr;
        // The group's address is copied only when the lookup gives an IPv6 socket address.
        if (g_pWinSockApi->getaddrinfo(group, nullptr, nullptr, &result) == 0 && result) {
            if (result->ai_addrlen == sizeof(sockaddr_in6))
                request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(result->ai_addr)->sin6_addr;
            g_pWinSockApi->freeaddrinfo(result);
        }
        request.ipv6mr_interface = InterfaceIndexOf(localAddress);
        if (g_pWinSockApi->setsockopt(m_soap->socket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP,
                                      reinterpret_cast<const char*>(&request), sizeof(request)) != 0) {
            ZR_LOG(LOG_ERROR, L"setsockopt(IPV6_ADD_MEMBERSHIP, %S) failed, err=%d", group,
                   g_pWinSockApi->WSAGetLastError());
            return zrLog.SetReturn(false);
        }
        return zrLog.SetReturn(true);
    }
    ip_mreq request{};
    inet_pton(AF_INET, group, &request.imr_multiaddr);
    // For IPv4 the local address itself names the joining interface.
    inet_pton(AF_INET, localAddress, &request.imr_interface);
    if (g_pWinSockApi->setsockopt(m_soap->socket, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                                  reinterpret_cast<const char*>(&request), sizeof(request)) != 0) {
        ZR_LOG(LOG_ERROR, L"setsockopt(IP_ADD_MEMBERSHIP, %S) failed, err=%d", group,
               g_pWinSockApi->WSAGetLastError());
        return zrLog.SetReturn(false);
    }
    // Only the groups joined on this socket, not every group of the host.
    int off = 0;
    // The result is not checked; the membership stands either way.
    g_pWinSockApi->setsockopt(m_soap->socket, IPPROTO_IP, IP_MULTICAST_ALL, reinterpret_cast<const char*>(&off),
                              sizeof(off));
    return zrLog.SetReturn(true);
}

SOAP_SOCKET CWSDSession::OpenConnection(struct soap* soap, const char* endpoint, const char* host, int port)
{
    auto* self = static_cast<CWSDSession*>(soap->user);
    // The runtime's own open makes the connection; this hook only adds to it.
    SOAP_SOCKET socket = self->m_streamOpen(soap, endpoint, host, port);
    if (soap_valid_socket(socket) && !(soap->omode & SOAP_IO_UDP)) {
        sockaddr_storage peer{};
        int length = sizeof(peer);
        char text[NI_MAXHOST];
        if (g_pWinSockApi->getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            g_pWinSockApi->getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, text, sizeof(text), nullptr,
                                       0, NI_NUMERICHOST) == 0) {
            // A zone as its interface number, as the rest of the program writes it.
            std::string address(text);
            address.erase(std::min(address.find('%'), address.size()));
            const unsigned scope =
                peer.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_scope_id : 0;
            self->m_connectedPeer = scope != 0 ? address + "%" + std::to_string(scope) : address;
        }
    }
    // The multicast interface is chosen before anything is written.
    if (soap_valid_socket(socket) && (soap->omode & SOAP_IO_UDP) &&
        !self->SetMulticastInterface(socket, self->m_multicastLocal.c_str())) {
        // SetMulticastInterface has already logged this failure, so the flag stops SendProbe and
        // SendResolve from logging it again.
        self->m_multicastFailed = true;
        soap->fclosesocket(soap, socket);
        soap->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    return socket;
}

bool CWSDSession::SetMulticastInterface(int socket, const char* localAddress)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CWSDSession::SetMulticastInterface");
    // Without a local address, the socket keeps the system's choice of multicast interface.
    if (!localAddress || !*localAddress) return true;
    if (std::strchr(localAddress, ':')) {
        // IPv6 picks the interface by its index from InterfaceIndexOf; IPv4 picks it by its
        // address.
        unsigned index = InterfaceIndexOf(localAddress);
        if (g_pWinSockApi->setsockopt(socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char*>(&index),
                                      sizeof(index)) != 0) {
            ZR_LOG(LOG_ERROR, L"setsockopt(IPV6_MULTICAST_IF) failed, err=%d", g_pWinSockApi->WSAGetLastError());
            return false;
        }
        return true;
    }
    in_addr address{};
    inet_pton(AF_INET, localAddress, &address);
    if (g_pWinSockApi->setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&address),
                                  sizeof(address)) != 0) {
        ZR_LOG(LOG_ERROR, L"setsockopt(IP_MULTICAST_IF) failed, err=%d", g_pWinSockApi->WSAGetLastError());
        return false;
    }
    return true;
}

bool CWSDSession::SendProbe(const char* localAddress, const char* target, const char* types, int connectFlags)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::SendProbe");
    // Every send has a new id, so AnswersLastRequest afterwards accepts only replies to this
    // probe.
    if (!m_lastMessageId.Create()) {
        ZR_LOG(LOG_ERROR, L"CMessageId::Create() failed");
        return zrLog.SetReturn(false);
    }
    m_soap->connect_flags = connectFlags;
    const bool multicast = (connectFlags & kConnectBroadcast) != 0;
    const std::string endpoint = multicast ? UdpEndpoint(target) : DirectedEndpoint(target);
    if (!multicast) {
        // The directed probe is HTTP; bound connect and receive by the search.
        soap_set_mode(m_soap, SOAP_IO_DEFAULT);
        soap_clr_omode(m_soap, SOAP_IO_UDP);
        soap_clr_imode(m_soap, SOAP_IO_UDP);
        // With a 5-second limit, connect, send, receive and transfer each get 5 seconds. With no
        // limit, connect and send get 0, receive gets 1000, and transfer keeps
        // kTransferTimeoutSeconds.
        m_soap->connect_timeout = m_timeLimitSeconds > 0 ? m_timeLimitSeconds : 0;
        m_soap->send_timeout = m_soap->connect_timeout;
        m_soap->recv_timeout = m_timeLimitSeconds > 0 ? m_timeLimitSeconds : 1000;
        if (m_timeLimitSeconds > 0) m_soap->transfer_timeout = m_timeLimitSeconds;
    }
    // OpenConnection reads this to choose the interface, and only multicast sends set it.
    m_multicastLocal = multicast && localAddress ? localAddress : "";
    m_multicastFailed = false;
    // A target that is no host is as unreachable as an unknown one.
    int rc = !multicast && !IsHostText(target)
                 ? SOAP_TCP_ERROR
                 : ZRDiscovery::SendProbe(m_soap, endpoint.c_str(), m_lastMessageId.c_str(), types);
    if (rc != SOAP_OK) {
        if (!m_multicastFailed) ZR_LOG(LOG_ERROR, L"soap_connect(%S) failed, err=%d", endpoint.c_str(), rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(true);
}

bool CWSDSession::SendResolve(const char* localAddress, const char* group, const char* endpointAddress)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::SendResolve");
    if (!m_lastMessageId.Create()) {
        ZR_LOG(LOG_ERROR, L"CMessageId::Create() failed");
        return zrLog.SetReturn(false);
    }
    // A Resolve always goes by multicast to the group's UDP endpoint.
    m_soap->connect_flags = kConnectBroadcast;
    const std::string endpoint = UdpEndpoint(group);
    m_multicastLocal = localAddress ? localAddress : "";
    m_multicastFailed = false;
    int rc = ZRDiscovery::SendResolve(m_soap, endpoint.c_str(), m_lastMessageId.c_str(), endpointAddress);
    if (rc != SOAP_OK) {
        if (!m_multicastFailed) ZR_LOG(LOG_ERROR, L"soap_connect(%S) failed, err=%d", endpoint.c_str(), rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(true);
}

bool CWSDSession::ReceiveBegin()
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveBegin");
    // Everything from the previous message is cleared before reading, including the header pointer
    // that RelatesTo checks use.
    soap_begin(m_soap);
    m_soap->header = nullptr;
    m_datagramRead = false;
    m_utf8 = Utf8Marker();
    m_answerTimedOut = false;
    const int recvResult = soap_begin_recv(m_soap);
    // Whatever was read, the socket may be looked at again.
    if (m_readEvent) m_readEvent->Rearm();
    if (recvResult) {
        // The runtime marks a read that timed out as an end of file without an errno.
        m_answerTimedOut = m_soap->error == SOAP_EOF && m_soap->errnum == 0;
        ZR_LOG(LOG_ERROR, L"soap_begin_recv() failed, err=%d", m_soap->error);
        return zrLog.SetReturn(false);
    }
    if (soap_envelope_begin_in(m_soap)) {
        ZR_LOG(LOG_ERROR, L"soap_envelope_begin_in() failed, err=%d", m_soap->error);
        return zrLog.SetReturn(false);
    }
    if (soap_recv_header(m_soap)) {
        ZR_LOG(LOG_ERROR, L"soap_recv_header() failed, err=%d", m_soap->error);
        return zrLog.SetReturn(false);
    }
    if (soap_body_begin_in(m_soap)) {
        ZR_LOG(LOG_ERROR, L"soap_body_begin_in() failed, err=%d", m_soap->error);
        return zrLog.SetReturn(false);
    }
    const char* id = m_soap->header ? m_soap->header->wsa__MessageID : nullptr;
    // A repeated id answers 1 and a missing or empty one answers E_INVALIDARG. Both are nonzero,
    // so either refuses the message.
    if (m_cache.CheckAndAdd(id) != 0) {
        ZR_LOG(LOG_ERROR, L"Message ID (%S) is a duplicate", id ? id : "");
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(true);
}

bool CWSDSession::FinishReceive()
{
    // Parts referenced by id are resolved before the message is ended. Both steps must succeed.
    return soap_getindependent(m_soap) == SOAP_OK && EndReceive(m_soap) == SOAP_OK;
}

bool CWSDSession::ReceiveHello(wsd__HelloQMType* out)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveHello");
    int rc = ReadHello(m_soap, out);
    if (rc != SOAP_OK) {
        // A body of another message kind answers false without an error entry.
        if (rc != SOAP_TAG_MISMATCH) ZR_LOG(LOG_ERROR, L"soap_in_wsd__HelloQMType() failed, err=%d", rc);
        return zrLog.SetReturn(false);
    }
    // Even a well-formed Hello is refused when it carries no vendor UUID.
    return zrLog.SetReturn(FinishReceive() && HasUuid(out->qmd__VendorExtension));
}

bool CWSDSession::ReceiveBye(wsd__ByeQMType* out)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveBye");
    int rc = ReadBye(m_soap, out);
    if (rc != SOAP_OK) {
        if (rc != SOAP_TAG_MISMATCH) ZR_LOG(LOG_ERROR, L"soap_in_wsd__ByeQMType() failed, err=%d", rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(FinishReceive() && HasUuid(out->qmd__VendorExtension));
}

bool CWSDSession::AnswersLastRequest(ZRLogging::CLogFunction& zrLog) const
{
    const wsa__Relationship* relatesTo = m_soap->header ? m_soap->header->wsa__RelatesTo : nullptr;
    // A reply with no RelatesTo, or an empty one, is refused before its body is parsed.
    if (!relatesTo || !relatesTo->__item || !*relatesTo->__item) {
        ZR_LOG(LOG_DEBUG, L"Missing RelatesTo value in SOAP header");
        return false;
    }
    // Letter case is ignored. After a new probe or resolve, replies to the earlier one no longer
    // match.
    if (strcasecmp(relatesTo->__item, m_lastMessageId.c_str()) != 0) {
        ZR_LOG(LOG_DEBUG, L"Wrong RelatesTo value in SOAP header");
        return false;
    }
    return true;
}

bool CWSDSession::ReceiveProbeMatches(wsd__ProbeMatchesQMType* out)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveProbeMatches");
    if (!AnswersLastRequest(zrLog)) return zrLog.SetReturn(false);
    int rc = ReadProbeMatches(m_soap, out);
    if (rc != SOAP_OK) {
        if (rc != SOAP_TAG_MISMATCH) ZR_LOG(LOG_ERROR, L"soap_in_wsd__ProbeMatchesQMType() failed, err=%d", rc);
        return zrLog.SetReturn(false);
    }
    // At least one match is required, and only the first match's UUID is checked.
    return zrLog.SetReturn(FinishReceive() && out->__sizeProbeMatch > 0 &&
                           HasUuid(out->wsd__ProbeMatch[0].qmd__VendorExtension));
}

bool CWSDSession::ReceiveResolveMatches(wsd__ResolveMatchesQMType* out)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveResolveMatches");
    if (!AnswersLastRequest(zrLog)) return zrLog.SetReturn(false);
    int rc = ReadResolveMatches(m_soap, out);
    if (rc != SOAP_OK) {
        if (rc != SOAP_TAG_MISMATCH) ZR_LOG(LOG_ERROR, L"soap_in_wsd__ResolveMatchesQMType() failed, err=%d", rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(FinishReceive() && out->wsd__ResolveMatch &&
                           HasUuid(out->wsd__ResolveMatch->qmd__VendorExtension));
}

void CWSDSession::ReceiveEnd()
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CWSDSession::ReceiveEnd");
    // Frees everything parsed since ReceiveBegin, so pointers into the last message become
    // invalid.
    soap_destroy(m_soap);
    soap_end(m_soap);
    // A directed probe's TCP connection ends with its message.
    if (!(m_soap->omode & SOAP_IO_UDP) && soap_valid_socket(m_soap->socket)) CloseSocket();
}

}  // namespace ZRDiscovery
