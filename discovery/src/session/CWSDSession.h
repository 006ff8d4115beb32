#pragma once
// One WS-Discovery conversation over one socket: SOAP-over-UDP datagrams, or
// one HTTP request and its response for the directed probe.

#include "engine/AnswerAddress.h"
#include "messages/DiscoveryMessages.h"
#include "session/CMessageId.h"
#include "session/CSocketReadEvent.h"

#include "platform/logging/CLogFunction.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ZRDiscovery {

inline constexpr int kWsdPort = 3702;
inline constexpr int kConnectBroadcast = 0x20;  // SO_BROADCAST in the caller's connect flags

class CWSDSession {
public:
    CWSDSession();
    virtual ~CWSDSession();
    CWSDSession(const CWSDSession&) = delete;
    CWSDSession& operator=(const CWSDSession&) = delete;

    // Signalled while the socket has data; reset it before reading. Null
    // without a socket. The session owns it.
    HANDLE GetReadEvent();
    // Listens on UDP port 3702 for what arrives through the local address's
    // interface.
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

    // The directed probe's connect, send and receive never wait past this many
    // seconds (the search's time), each message's whole transfer included;
    // 0 keeps the 1000 s receive bound and the default transfer bound.
    void SetTimeLimit(int seconds) { m_timeLimitSeconds = seconds; }

    // Whole transfer of one message, however slowly its bytes come, unless a
    // time limit is set.
    static constexpr int kTransferTimeoutSeconds = 12;
    // Longest message read, however long a printer says its answer is.
    static constexpr unsigned kMaxMessageBytes = 1u << 20;

    // The sender of the datagram last read (after ReceiveBegin).
    DatagramSender LastSender() const;
    // The numeric address the directed probe's connection reached; empty
    // before it connected.
    const std::string& ConnectedPeer() const { return m_connectedPeer; }
    // The last ReceiveBegin failed because the answer did not come in time
    // (a printer that answers too slowly), not for a fault.
    bool AnswerTimedOut() const { return m_answerTimedOut; }

    // For tests: the runtime context (reading from soap->is, the last id).
    struct soap* Context() { return m_soap; }
    const CMessageId& LastMessageId() const { return m_lastMessageId; }

private:
    bool FinishReceive();
    // The message's wsa:RelatesTo names the last request (logged in the caller's scope).
    bool AnswersLastRequest(ZRLogging::CLogFunction& zrLog) const;
    bool SetMulticastInterface(int socket, const char* localAddress);
    static SOAP_SOCKET OpenConnection(struct soap* soap, const char* endpoint, const char* host, int port);
    void CloseSocket();
    static int SendDatagram(struct soap* soap, const char* data, size_t length);
    static size_t ReceiveDatagram(struct soap* soap, char* buffer, size_t length);
    static int ParseHeader(struct soap* soap, const char* key, const char* value);
    size_t ReadDatagram(struct soap* soap, char* buffer, size_t length);

    // Bytes of a message that are no part of a UTF-8 sequence become SUB
    // (0x1A), which the engine keeps as it is, so that the record finds the
    // texts that held them (the engine would read them as other characters).
    struct Utf8Marker {
        static constexpr char kSub = 0x1A;
        int pending = 0;                        // continuation bytes still expected
        unsigned char low = 0x80, high = 0xBF;  // the range of the next one
        size_t start = 0;                       // where the open sequence began in the last bytes
        void Mark(char* bytes, size_t length);
        // The message ends: an open sequence in the last bytes is cut.
        void End(char* bytes, size_t length);
    };

    struct soap* m_soap;
    CMessageId m_lastMessageId;
    CMessageIdCache m_cache{1000};
    int m_timeLimitSeconds = 0;
    std::unique_ptr<CSocketReadEvent> m_readEvent;
    unsigned m_interfaceIndex = 0;  // a bound listener takes only what arrives here
    bool m_datagramRead = false;    // one datagram per message
    Utf8Marker m_utf8;
    int (*m_streamSend)(struct soap*, const char*, size_t);
    size_t (*m_streamReceive)(struct soap*, char*, size_t);
    SOAP_SOCKET (*m_streamOpen)(struct soap*, const char*, const char*, int);
    int (*m_parseHeader)(struct soap*, const char*, const char*);
    std::string m_multicastLocal;  // the interface of the send under way
    std::string m_connectedPeer;
    bool m_multicastFailed = false;
    bool m_answerTimedOut = false;
};

// Sends of one SOAP-over-UDP message: 4 copies with SO_BROADCAST, else 2.
int DatagramCopies(int connectFlags);
// The wait before the first copy: 50 to 250 ms.
unsigned FirstDatagramDelay();
// Index of the interface that carries a local address: an IPv6 zone number
// when there is one, else looked up (global IPv6 addresses carry no zone, and
// the group of a multicast send or join must still go through their
// interface); 0 when none does.
unsigned InterfaceIndexOf(const char* localAddress);

// The decimal interface number after the last "%" of an address; 0 without.
unsigned ScopeIdOf(const char* address);

}  // namespace ZRDiscovery
