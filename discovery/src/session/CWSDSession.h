#pragma once
// One WS-Discovery conversation over one socket: SOAP-over-UDP datagrams, or
// one HTTP request and its response for the directed probe.

#include "messages/DiscoveryMessages.h"
#include "session/CMessageId.h"

#include "platform/logging/CLogFunction.h"

#include <cstdint>
#include <string>

namespace ZRDiscovery {

inline constexpr int kWsdPort = 3702;
inline constexpr int kConnectBroadcast = 0x20; // SO_BROADCAST in the caller's connect flags

class CWSDSession {
public:
    CWSDSession();
    virtual ~CWSDSession();
    CWSDSession(const CWSDSession&) = delete;
    CWSDSession& operator=(const CWSDSession&) = delete;

    bool Bind(const char* localAddress);
    bool AddMembership(const char* group, const char* localAddress);
    bool SendProbe(const char* localAddress, const char* target, const char* types, int connectFlags);
    bool SendResolve(const char* localAddress, const char* group, const char* endpointAddress);
    bool ReceiveBegin();
    bool ReceiveHello(wsd__HelloQMType* out);
    bool ReceiveBye(wsd__ByeQMType* out);
    bool ReceiveProbeMatches(wsd__ProbeMatchesQMType* out);
    bool ReceiveResolveMatches(wsd__ResolveMatchesQMType* out);
    void ReceiveEnd();

    // The directed probe's connect and receive never wait past this many
    // seconds (the search's remaining time); 0 keeps the 1000 s receive bound.
    void SetTimeLimit(int seconds) { m_timeLimitSeconds = seconds; }

    // For tests: the runtime context (reading from soap->is, the last id).
    struct soap* Context() { return m_soap; }
    const CMessageId& LastMessageId() const { return m_lastMessageId; }

private:
    bool FinishReceive();
    // The message's wsa:RelatesTo names the last request (logged in the caller's scope).
    bool AnswersLastRequest(ZRLogging::CLogFunction& zrLog) const;
    bool SetMulticastInterface(const char* localAddress);

    struct soap* m_soap;
    CMessageId m_lastMessageId;
    CMessageIdCache m_cache{1000};
    int m_timeLimitSeconds = 0;
};

// The decimal interface number after the last "%" of an address; 0 without.
unsigned ScopeIdOf(const char* address);

} // namespace ZRDiscovery
