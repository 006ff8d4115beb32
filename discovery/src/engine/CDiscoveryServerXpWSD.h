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

namespace ZRDiscovery {

inline constexpr int kMaxDiscoveryThreads = 15;
inline constexpr const char* kIPv4Group = "239.255.255.250";
inline constexpr const char* kIPv6Group = "FF02::C";

template <class Session>
class CDiscoveryServerXpWSD : public CDiscoveryServer {
public:
    // honourSimAddress: let answers move a device's address (dd:SimAddress).
    explicit CDiscoveryServerXpWSD(AdapterSource adapters = SystemAdapters, bool honourSimAddress = false)
        : m_adapters(std::move(adapters)), m_honourSimAddress(honourSimAddress)
    {
    }
    ~CDiscoveryServerXpWSD() override = default;

    // The per-thread procedures below share these names.
    using CDiscoveryServer::SearchByAddress;
    using CDiscoveryServer::SearchById;
    using CDiscoveryServer::SearchByType;

    DWORD GetTimeoutSeconds(SearchKind kind) override { return kind == SearchKindByAddress ? 7 : 12; }
    DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& param) override;
    virtual DiscoveryResult RunSearch(DiscoveryProcParam& param);

private:
    static unsigned DiscoveryThread(void* param);
    DiscoveryResult WaitForSearchThreads(DiscoveryThreadParam* records, HANDLE* threads, int started,
                                         const DiscoveryProcParam& param);
    DiscoveryResult SearchById(DiscoveryProcParam& param);
    DiscoveryResult SearchByAddress(DiscoveryProcParam& param);
    DiscoveryResult SearchByType(DiscoveryProcParam& param);
    template <class Message>
    DiscoveryResult Queue(CEventQueue* queue, const Message& message, bool ipv6, const wchar_t* tag);

    AdapterSource m_adapters;
    bool m_honourSimAddress;
};

}  // namespace ZRDiscovery
