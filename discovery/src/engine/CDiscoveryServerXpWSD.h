#pragma once
// The own WS-Discovery engine: one search thread per usable local address
// (one without address for the directed probe), each with sessions of its
// own; every answer becomes a record on the search's queues.
//
// The operations are defined in CDiscoveryServerXpWSD.inl, which a source
// file includes after ZR_LOG_SOURCE_FILE to instantiate the engine over a
// session class.

#include "engine/CAdapterAddresses.h"
#include "server/CDiscoveryServer.h"

#include <memory>
#include <vector>

namespace ZRDiscovery {

inline constexpr int kMaxDiscoveryThreads = 15;
inline constexpr const char* kIPv4Group = "239.255.255.250";
inline constexpr const char* kIPv6Group = "FF02::C";

template <class Session>
class CDiscoveryServerXpWSD : public CDiscoveryServer {
public:
    // honourSimAddress: let answers move a device's address (dd:SimAddress).
    explicit CDiscoveryServerXpWSD(bool honourSimAddress = false) : m_honourSimAddress(honourSimAddress) {}
    // Waits for search threads that earlier searches left behind.
    ~CDiscoveryServerXpWSD() override { m_running->WaitUntilNone(); }

    // The per-thread procedures below share these names.
    using CDiscoveryServer::SearchByAddress;
    using CDiscoveryServer::SearchById;
    using CDiscoveryServer::SearchByType;

    DWORD GetTimeoutSeconds(SearchKind kind) override { return kind == SearchKindByAddress ? 7 : 12; }
    DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& param) override;
    virtual DiscoveryResult RunSearch(DiscoveryProcParam& param);

private:
    // One search thread's record on the heap, held by the engine's wait and
    // by the thread itself: a thread left behind keeps its record.
    struct SearchThreadRecord : DiscoveryThreadParam {
        std::shared_ptr<SearchThreadRecord> self;  // the thread's hold, taken when it starts
        std::shared_ptr<CRunningThreads> running;
    };
    using Records = std::vector<std::shared_ptr<SearchThreadRecord>>;

    static unsigned DiscoveryThread(void* param);
    DiscoveryResult WaitForSearchThreads(const Records& records, HANDLE* threads, int started,
                                         const DiscoveryProcParam& param);
    DiscoveryResult SearchById(DiscoveryProcParam& param);
    DiscoveryResult SearchByAddress(DiscoveryProcParam& param);
    DiscoveryResult SearchByType(DiscoveryProcParam& param);
    // Queues the record of an answer; a non-empty `address` replaces the
    // address the answer names.
    template <class Message>
    DiscoveryResult Queue(CEventQueue* queue, const Message& message, bool ipv6, const wchar_t* tag,
                          const std::string& address = {});
    // The address a multicast answer's printer is reached at; false (with a
    // trace line) when the answer names an address it did not come from.
    template <class Message>
    static bool TrustedAddress(const Session& session, const Message& message, std::string& address);

    bool m_honourSimAddress;
    std::shared_ptr<CRunningThreads> m_running = std::make_shared<CRunningThreads>();
};

}  // namespace ZRDiscovery
