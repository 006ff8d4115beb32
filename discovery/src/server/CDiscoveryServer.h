#pragma once
// The discovery server common to both engines: client registration, the
// blocking search with its event thread and main discovery thread, progress,
// the event queues and the completion rule. An engine supplies the main
// discovery thread's work and its time-outs.

#include "discovery/DiscoveryLib.h"
#include "server/CEventQueue.h"

#include "platform/WinTypes.h"
#include "platform/winapi/UniqueHandle.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ZRDiscovery {

class CDiscoveryServer;

// What the threads of one search share: its stop event, its queues and its
// text. Every thread holds a share, so a search thread that does not end in
// time can be left behind: what it still uses lives until it lets go, and
// what it queues then is never delivered.
struct SearchShared {
    SearchShared() = default;
    SearchShared(const SearchShared&) = delete;
    SearchShared& operator=(const SearchShared&) = delete;

    ZRWinApi::CUniqueHandle stopEvent;  // manual reset; closed with the last share
    CAddEventQueue addQueue;
    CRemoveEventQueue removeQueue;
    std::wstring text;  // the search's text, copied from the caller's
};

// The search threads of a server that are still running; the engine waits
// for them before it goes, so a thread left behind by a search never runs
// on a deleted server.
class CRunningThreads {
public:
    void Enter();
    void Leave();
    void WaitUntilNone();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_running = 0;
};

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
    std::shared_ptr<SearchShared> shared;  // keeps the stop event, the queues and the text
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

// After a search's stop event, its threads get this long to end before they
// are left behind.
inline constexpr DWORD kSearchThreadGraceMs = 1000;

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
