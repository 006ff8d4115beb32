#pragma once
// The discovery server on the system's WSD API: one provider search per
// search, its notifications queued as records for the event thread.

#include "server/CDiscoveryServer.h"
#include "wsdapi/WsdApi.h"

#include <atomic>

namespace ZRDiscovery {

// The notification sink handed to the provider, one per search; it lives on
// the main discovery thread's stack and is never freed by a release.
class CDiscoveryNotifyClient : public IWSDiscoveryProviderNotify {
public:
    explicit CDiscoveryNotifyClient(const DiscoveryProcParam& param) : m_param(param) {}
    virtual ~CDiscoveryNotifyClient() = default;

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Add(IWSDiscoveredService* service) override;
    HRESULT Remove(IWSDiscoveredService* service) override;
    HRESULT SearchFailed(HRESULT failure, const wchar_t* tag) override;
    HRESULT SearchComplete(const wchar_t* tag) override;

    // Read after the provider is detached.
    bool Complete() const { return m_complete.load(); }
    bool Failed() const { return m_failed.load(); }
    HRESULT FailureCode() const { return m_failure.load(); }

private:
    DiscoveryResult QueueService(IWSDiscoveredService* service, CEventQueue* queue);

    DiscoveryProcParam m_param;
    std::atomic<ULONG> m_references{0};
    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_failed{false};
    std::atomic<HRESULT> m_failure{0};
};

class CDiscoveryServerWSD : public CDiscoveryServer {
public:
    CDiscoveryServerWSD() = default;
    ~CDiscoveryServerWSD() override;

    bool LoadWSDLibrary();
    DWORD GetTimeoutSeconds(SearchKind kind) override { return kind == SearchKindByAddress ? 22 : 12; }
    DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& param) override;

private:
    HMODULE m_module = nullptr;
    WSDCreateDiscoveryProviderFn m_create = nullptr;
};

}  // namespace ZRDiscovery
