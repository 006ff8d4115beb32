#include "session/CWSDSession.h"

#include "DiscoveryLog.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;

namespace ZRDiscovery {

unsigned ScopeIdOf(const char* address)
{
    const char* percent = address ? std::strrchr(address, '%') : nullptr;
    if (!percent)
        return 0;
    unsigned value = 0;
    for (const char* p = percent + 1; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');
    return value;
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
    return std::strchr(host, ':') ? std::string("http://[") + host + "]" + kPath : std::string("http://") + host + kPath;
}

bool HasUuid(const qmd__VendorExtensionType& v) { return v.dd__UUID != nullptr; }

} // namespace

CWSDSession::CWSDSession() : m_soap(soap_new1(SOAP_IO_UDP))
{
    InitDiscoverySoap(m_soap);
    m_soap->recv_timeout = -1; // never wait for data that has not arrived
}

CWSDSession::~CWSDSession()
{
    if (soap_valid_socket(m_soap->socket))
        soap_closesock(m_soap);
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_free(m_soap);
}

bool CWSDSession::Bind(const char* localAddress)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::Bind");
    m_soap->bind_flags = SO_REUSEADDR;
    if (!soap_valid_socket(soap_bind(m_soap, localAddress, kWsdPort, 0)))
    {
        ZR_LOG(LOG_ERROR, L"soap_bind(%S, %ld) failed, err=%d", localAddress, static_cast<long>(kWsdPort), m_soap->error);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(true);
}

bool CWSDSession::AddMembership(const char* group, const char* localAddress)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::AddMembership");
    if (std::strchr(localAddress, ':'))
    {
        ipv6_mreq request{};
        addrinfo* result = nullptr;
        if (getaddrinfo(group, nullptr, nullptr, &result) == 0 && result)
        {
            if (result->ai_addrlen == sizeof(sockaddr_in6))
                request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(result->ai_addr)->sin6_addr;
            freeaddrinfo(result);
        }
        request.ipv6mr_interface = ScopeIdOf(localAddress);
        if (setsockopt(m_soap->socket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &request, sizeof(request)) != 0)
        {
            ZR_LOG(LOG_ERROR, L"setsockopt(IPV6_ADD_MEMBERSHIP, %S) failed, err=%d", group, errno);
            return zrLog.SetReturn(false);
        }
        return zrLog.SetReturn(true);
    }
    ip_mreq request{};
    inet_pton(AF_INET, group, &request.imr_multiaddr);
    inet_pton(AF_INET, localAddress, &request.imr_interface);
    if (setsockopt(m_soap->socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) != 0)
    {
        ZR_LOG(LOG_ERROR, L"setsockopt(IP_ADD_MEMBERSHIP, %S) failed, err=%d", group, errno);
        return zrLog.SetReturn(false);
    }
    // Only the groups joined on this socket, not every group of the host.
    int off = 0;
    setsockopt(m_soap->socket, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof(off));
    return zrLog.SetReturn(true);
}

bool CWSDSession::SetMulticastInterface(const char* localAddress)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CWSDSession::SetMulticastInterface");
    if (!localAddress || !*localAddress)
        return true;
    if (std::strchr(localAddress, ':'))
    {
        unsigned index = ScopeIdOf(localAddress);
        if (setsockopt(m_soap->socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof(index)) != 0)
        {
            ZR_LOG(LOG_ERROR, L"setsockopt(IPV6_MULTICAST_IF) failed, err=%d", errno);
            return false;
        }
        return true;
    }
    in_addr address{};
    inet_pton(AF_INET, localAddress, &address);
    if (setsockopt(m_soap->socket, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof(address)) != 0)
    {
        ZR_LOG(LOG_ERROR, L"setsockopt(IP_MULTICAST_IF) failed, err=%d", errno);
        return false;
    }
    return true;
}

bool CWSDSession::SendProbe(const char* localAddress, const char* target, const char* types, int connectFlags)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::SendProbe");
    if (!m_lastMessageId.Create())
    {
        ZR_LOG(LOG_ERROR, L"CMessageId::Create() failed");
        return zrLog.SetReturn(false);
    }
    m_soap->connect_flags = connectFlags;
    const bool multicast = (connectFlags & kConnectBroadcast) != 0;
    const std::string endpoint = multicast ? UdpEndpoint(target) : DirectedEndpoint(target);
    if (!multicast)
    {
        // The directed probe is HTTP; bound connect and receive by the search.
        soap_set_mode(m_soap, SOAP_IO_DEFAULT);
        soap_clr_omode(m_soap, SOAP_IO_UDP);
        soap_clr_imode(m_soap, SOAP_IO_UDP);
        m_soap->connect_timeout = m_timeLimitSeconds > 0 ? m_timeLimitSeconds : 0;
        m_soap->send_timeout = m_soap->connect_timeout;
        m_soap->recv_timeout = m_timeLimitSeconds > 0 ? m_timeLimitSeconds : 1000;
    }
    int rc = ZRDiscovery::SendProbe(m_soap, endpoint.c_str(), m_lastMessageId.c_str(), types);
    if (rc != SOAP_OK)
    {
        ZR_LOG(LOG_ERROR, L"soap_connect(%S) failed, err=%d", endpoint.c_str(), rc);
        return zrLog.SetReturn(false);
    }
    if (multicast && !SetMulticastInterface(localAddress))
        return zrLog.SetReturn(false);
    return zrLog.SetReturn(true);
}

bool CWSDSession::SendResolve(const char* localAddress, const char* group, const char* endpointAddress)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::SendResolve");
    if (!m_lastMessageId.Create())
    {
        ZR_LOG(LOG_ERROR, L"CMessageId::Create() failed");
        return zrLog.SetReturn(false);
    }
    m_soap->connect_flags = kConnectBroadcast;
    const std::string endpoint = UdpEndpoint(group);
    int rc = ZRDiscovery::SendResolve(m_soap, endpoint.c_str(), m_lastMessageId.c_str(), endpointAddress);
    if (rc != SOAP_OK)
    {
        ZR_LOG(LOG_ERROR, L"soap_connect(%S) failed, err=%d", endpoint.c_str(), rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(SetMulticastInterface(localAddress));
}

bool CWSDSession::ReceiveBegin()
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveBegin");
    soap_begin(m_soap);
    m_soap->header = nullptr;
    if (soap_begin_recv(m_soap))
    {
        ZR_LOG(LOG_ERROR, L"soap_begin_recv() failed, err=%d", m_soap->error);
        return zrLog.SetReturn(false);
    }
    if (soap_envelope_begin_in(m_soap))
    {
        ZR_LOG(LOG_ERROR, L"soap_envelope_begin_in() failed, err=%d", m_soap->error);
        return zrLog.SetReturn(false);
    }
    if (soap_recv_header(m_soap))
    {
        ZR_LOG(LOG_ERROR, L"soap_recv_header() failed, err=%d", m_soap->error);
        return zrLog.SetReturn(false);
    }
    if (soap_body_begin_in(m_soap))
    {
        ZR_LOG(LOG_ERROR, L"soap_body_begin_in() failed, err=%d", m_soap->error);
        return zrLog.SetReturn(false);
    }
    const char* id = m_soap->header ? m_soap->header->wsa__MessageID : nullptr;
    if (m_cache.CheckAndAdd(id) != 0)
    {
        ZR_LOG(LOG_ERROR, L"Message ID (%S) is a duplicate", id ? id : "");
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(true);
}

bool CWSDSession::FinishReceive()
{
    return soap_getindependent(m_soap) == SOAP_OK && EndReceive(m_soap) == SOAP_OK;
}

bool CWSDSession::ReceiveHello(wsd__HelloQMType* out)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveHello");
    int rc = ReadHello(m_soap, out);
    if (rc != SOAP_OK)
    {
        if (rc != SOAP_TAG_MISMATCH)
            ZR_LOG(LOG_ERROR, L"soap_in_wsd__HelloQMType() failed, err=%d", rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(FinishReceive() && HasUuid(out->qmd__VendorExtension));
}

bool CWSDSession::ReceiveBye(wsd__ByeQMType* out)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveBye");
    int rc = ReadBye(m_soap, out);
    if (rc != SOAP_OK)
    {
        if (rc != SOAP_TAG_MISMATCH)
            ZR_LOG(LOG_ERROR, L"soap_in_wsd__ByeQMType() failed, err=%d", rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(FinishReceive() && HasUuid(out->qmd__VendorExtension));
}

bool CWSDSession::AnswersLastRequest(ZRLogging::CLogFunction& zrLog) const
{
    const wsa__Relationship* relatesTo = m_soap->header ? m_soap->header->wsa__RelatesTo : nullptr;
    if (!relatesTo || !relatesTo->__item)
    {
        ZR_LOG(LOG_DEBUG, L"Missing RelatesTo value in SOAP header");
        return false;
    }
    if (strcasecmp(relatesTo->__item, m_lastMessageId.c_str()) != 0)
    {
        ZR_LOG(LOG_DEBUG, L"Wrong RelatesTo value in SOAP header");
        return false;
    }
    return true;
}

bool CWSDSession::ReceiveProbeMatches(wsd__ProbeMatchesQMType* out)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveProbeMatches");
    if (!AnswersLastRequest(zrLog))
        return zrLog.SetReturn(false);
    int rc = ReadProbeMatches(m_soap, out);
    if (rc != SOAP_OK)
    {
        if (rc != SOAP_TAG_MISMATCH)
            ZR_LOG(LOG_ERROR, L"soap_in_wsd__ProbeMatchesQMType() failed, err=%d", rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(FinishReceive() && out->__sizeProbeMatch > 0 && HasUuid(out->wsd__ProbeMatch[0].qmd__VendorExtension));
}

bool CWSDSession::ReceiveResolveMatches(wsd__ResolveMatchesQMType* out)
{
    ZR_LOG_SCOPE_BOOL(L"ZRDiscovery::CWSDSession::ReceiveResolveMatches");
    if (!AnswersLastRequest(zrLog))
        return zrLog.SetReturn(false);
    int rc = ReadResolveMatches(m_soap, out);
    if (rc != SOAP_OK)
    {
        if (rc != SOAP_TAG_MISMATCH)
            ZR_LOG(LOG_ERROR, L"soap_in_wsd__ResolveMatchesQMType() failed, err=%d", rc);
        return zrLog.SetReturn(false);
    }
    return zrLog.SetReturn(FinishReceive() && out->wsd__ResolveMatch && HasUuid(out->wsd__ResolveMatch->qmd__VendorExtension));
}

void CWSDSession::ReceiveEnd()
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CWSDSession::ReceiveEnd");
    soap_destroy(m_soap);
    soap_end(m_soap);
    // A directed probe's TCP connection ends with its message.
    if (!(m_soap->omode & SOAP_IO_UDP) && soap_valid_socket(m_soap->socket))
        soap_closesock(m_soap);
}

} // namespace ZRDiscovery
