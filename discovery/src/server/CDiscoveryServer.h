#pragma once
// The discovery server common to both engines: client registration, the
// blocking search with its event thread and main discovery thread, progress,
// the event queues and the completion rule. An engine supplies the main
// discovery thread's work and its time-outs.

#include "discovery/DiscoveryLib.h"
#include "server/CEventQueue.h"

#include "platform/WinTypes.h"

#include <mutex>
#include <set>
#include <string>

namespace ZRDiscovery {

class CDiscoveryServer;

struct EventProcParam {
    DWORD timeoutMilliseconds = 0;
    HANDLE stopEvent = nullptr;
    const wchar_t* tag = nullptr;
    CEventQueue* addQueue = nullptr;
    CEventQueue* removeQueue = nullptr;
    DiscoveryResult result = DiscoveryNotRun;
};

struct EventThreadParam {
    CDiscoveryServer* server = nullptr;
    EventProcParam proc;
};

struct DiscoveryProcParam {
    std::string localAddress;  // empty when the search is not bound to a local address
    HANDLE stopEvent = nullptr;
    SearchParam search;
    CEventQueue* addQueue = nullptr;
    CEventQueue* removeQueue = nullptr;
};

struct DiscoveryThreadParam {
    CDiscoveryServer* server = nullptr;
    DiscoveryProcParam proc;
    DiscoveryResult result = DiscoveryNotRun;
};

// Thread entries (exit code 87 without a record or server).
unsigned EventThread(void* param);
unsigned MainDiscoveryThread(void* param);

// Waits until every thread has ended, however long it takes: the threads use
// records on the caller's stack. A failed wait is retried handle by handle.
// Answers false when the first wait failed (the threads have ended anyway).
bool JoinThreads(const HANDLE* threads, DWORD count);

class CDiscoveryServer : public IDiscoveryServer {
public:
    CDiscoveryServer() = default;
    ~CDiscoveryServer() override;

    DiscoveryResult RegisterClient(IDiscoveryClient* client) override;
    DiscoveryResult UnregisterClient(IDiscoveryClient* client) override;
    DiscoveryResult SearchById(const wchar_t* id, const wchar_t* tag) override;
    DiscoveryResult SearchByAddress(const wchar_t* address, const wchar_t* tag) override;
    DiscoveryResult SearchByType(const wchar_t* type, const wchar_t* tag) override;

    virtual DWORD GetTimeoutSeconds(SearchKind kind) = 0;
    virtual DiscoveryResult MainDiscoveryThreadProc(DiscoveryProcParam& param) = 0;
    virtual DiscoveryResult EventThreadProc(EventProcParam& param);
    virtual void Fire_Add(IDiscoveredDevice* device, const wchar_t* tag);
    virtual void Fire_Remove(IDiscoveredDevice* device, const wchar_t* tag);
    virtual bool Fire_SearchProgress(unsigned char percent, const wchar_t* tag);
    virtual void Fire_SearchComplete(const wchar_t* tag);
    virtual void Fire_SearchFailed(DiscoveryResult result, const wchar_t* tag);

    DiscoveryResult SearchForDevices(const SearchParam& search);

private:
    template <typename Call>
    void ForEachClient(const wchar_t* operation, Call call);

    std::recursive_mutex m_lock;  // the client set and every notification
    std::set<IDiscoveryClient*> m_clients;
};

}  // namespace ZRDiscovery
