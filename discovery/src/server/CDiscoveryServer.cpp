/*
 * Runs one search as two threads and keeps the clients it reports to. SearchForDevices starts an
 * event thread, which delivers queued records to clients and reports progress, and a main
 * discovery thread, which runs the engine and fills the queues. The two threads share a
 * manual-reset stop event, and the caller blocks until both end. When either thread ends, the
 * caller sets the stop event so the other follows, then merges the two results into one outcome.
 * Every client notification goes through ForEachClient, under the recursive lock that also guards
 * registration.
 */
#include "server/CDiscoveryServer.h"

#include "DiscoveryLog.h"

#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueHandle.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>

ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;
using ZRLogging::LOG_WARNING;
using ZRWinApi::g_pKernelApi;

namespace ZRDiscovery {

namespace {

HANDLE StartThread(unsigned (*entry)(void*), void* param)
{
    // A zero return from _beginthreadex becomes a null handle, which callers treat as a failed
    // start.
    return reinterpret_cast<HANDLE>(g_pKernelApi->_beginthreadex(nullptr, 0, entry, param, 0, nullptr));
}

// Milliseconds since construction on a 64-bit count: the 32-bit tick count
// is only ever read as a difference, so its wrap does not matter.
class CElapsed {
public:
    CElapsed() : m_last(g_pKernelApi->GetTickCount()) {}
    std::uint64_t Now()
    {
        const DWORD ticks = g_pKernelApi->GetTickCount();
        // The unsigned difference survives the wrap: last 0xFFFFFFF0 and ticks 0x10 add 0x20,
        // which is 32 ms. This holds only if Now is called at least once per 2^32 ms.
        m_elapsed += static_cast<DWORD>(ticks - m_last);
        m_last = ticks;
        return m_elapsed;
    }

private:
    DWORD m_last;
    std::uint64_t m_elapsed = 0;
};

}  // namespace

unsigned EventThread(void* param)
{
    // The parameter lives on SearchForDevices's stack, and the result is written back into it for
    // the caller to read after the join.
    auto* p = static_cast<EventThreadParam*>(param);
    if (!p || !p->server) return DiscoveryNoThreadParameter;
    ZR_LOG_SCOPE(L"ZRDiscovery::EventThread");
    ZR_LOG(LOG_DEBUG, L"Event thread has started");
    p->proc.result = p->server->EventThreadProc(p->proc);
    ZR_LOG(LOG_DEBUG, L"Event thread has stopped");
    return 0;
}

unsigned MainDiscoveryThread(void* param)
{
    auto* p = static_cast<DiscoveryThreadParam*>(param);
    if (!p || !p->server) return DiscoveryNoThreadParameter;
    ZR_LOG_SCOPE(L"ZRDiscovery::MainDiscoveryThread");
    ZR_LOG(LOG_DEBUG, L"Main Discovery thread has started");
    p->result = p->server->MainDiscoveryThreadProc(p->proc);
    ZR_LOG(LOG_DEBUG, L"Main Discovery thread has stopped");
    return 0;
}

bool JoinThreads(const HANDLE* threads, DWORD count)
{
    if (count == 0) return true;
    // Returns true when the wait succeeded or there was nothing to wait for.
    if (g_pKernelApi->WaitForMultipleObjects(count, threads, TRUE, INFINITE) != WAIT_FAILED) return true;
    // The records the threads use live on the caller's stack: never return
    // before every thread has ended.
    for (DWORD i = 0; i < count; ++i)
        while (ZRWinApi::WaitForSingleObject(threads[i], INFINITE) == WAIT_FAILED) ZRWinApi::Sleep(10);
    // False tells the caller the first wait failed, even though every thread has now ended.
    return false;
}

void CRunningThreads::Enter()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_running;
}

void CRunningThreads::Leave()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Waiters are woken only when the count reaches zero, the one state they wait for.
    if (--m_running == 0) m_changed.notify_all();
}

void CRunningThreads::WaitUntilNone()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_running == 0; });
}

CDiscoveryServer::~CDiscoveryServer()
{
    // Taking the lock makes a ForEachClient round on another thread finish before the set is
    // emptied.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_clients.clear();
}

DiscoveryResult CDiscoveryServer::RegisterClient(IDiscoveryClient* client)
{
    if (!client) return DiscoveryInvalidArgument;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    try {
        // A second registration of the same client is reported rather than added twice; an
        // allocation failure in insert becomes DiscoveryOutOfMemory.
        return m_clients.insert(client).second ? DiscoveryOk : DiscoveryClientRegistered;
    } catch (const std::exception&) {
        return DiscoveryOutOfMemory;
    }
}

DiscoveryResult CDiscoveryServer::UnregisterClient(IDiscoveryClient* client)
{
    if (!client) return DiscoveryInvalidArgument;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_clients.erase(client) ? DiscoveryOk : DiscoveryClientNotRegistered;
}

DiscoveryResult CDiscoveryServer::SearchById(const wchar_t* id, const wchar_t* tag)
{
    if (!id || !*id) return DiscoveryInvalidArgument;
    return SearchForDevices(SearchParam{SearchKindById, id, tag, 0});
}

DiscoveryResult CDiscoveryServer::SearchByAddress(const wchar_t* address, const wchar_t* tag)
{
    if (!address || !*address) return DiscoveryInvalidArgument;
    return SearchForDevices(SearchParam{SearchKindByAddress, address, tag, 1});
}

DiscoveryResult CDiscoveryServer::SearchByType(const wchar_t* type, const wchar_t* tag)
{
    // Unlike id and address searches, a null or empty type is passed on as given.
    return SearchForDevices(SearchParam{SearchKindByType, type, tag, 0});
}

DiscoveryResult CDiscoveryServer::SearchForDevices(const SearchParam& search)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServer::SearchForDevices");
    // The search state is kept on the heap and handed to the engine by shared_ptr, so its queues,
    // text and stop event are not tied to this call's stack.
    std::shared_ptr<SearchShared> shared;
    try {
        shared = std::make_shared<SearchShared>();
        if (search.text) shared->text = search.text;
    } catch (const std::bad_alloc&) {
        return DiscoveryOutOfMemory;
    }
    CEventQueue& addQueue = shared->addQueue;
    CEventQueue& removeQueue = shared->removeQueue;
    EventThreadParam eventParam;
    DiscoveryThreadParam discoveryParam;

    // Manual-reset and initially clear, so once set it stays signalled for every waiter in both
    // threads.
    shared->stopEvent.Reset(g_pKernelApi->CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE stopEvent = shared->stopEvent.Get();
    if (!stopEvent) {
        ZR_LOG(LOG_ERROR, L"CreateEvent failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
        return DiscoverySystemError;
    }
    if (!addQueue.GetEventHandle() || !removeQueue.GetEventHandle()) return DiscoverySystemError;

    eventParam.server = this;
    // Example: an address search on the own engine gets 7 seconds, so 7000 ms.
    eventParam.proc.timeoutMilliseconds = GetTimeoutSeconds(search.kind) * 1000;
    eventParam.proc.stopEvent = stopEvent;
    eventParam.proc.tag = search.tag;
    eventParam.proc.addQueue = &addQueue;
    eventParam.proc.removeQueue = &removeQueue;

    DiscoveryResult result = DiscoveryOk;
    HANDLE threads[2] = {nullptr, nullptr};
    // Closed on every way out, after the threads are joined.
    ZRWinApi::CUniqueHandle threadOwners[2];
    threads[0] = StartThread(EventThread, &eventParam);
    threadOwners[0].Reset(threads[0]);
    if (!threads[0]) {
        ZR_LOG(LOG_ERROR, L"_beginthreadex Failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
        result = DiscoverySystemError;
    } else {
        discoveryParam.server = this;
        discoveryParam.proc.stopEvent = stopEvent;
        discoveryParam.proc.search = search;
        // Points at the copy in the shared state rather than at the caller's buffer.
        if (search.text) discoveryParam.proc.search.text = shared->text.c_str();
        discoveryParam.proc.addQueue = &addQueue;
        discoveryParam.proc.removeQueue = &removeQueue;
        discoveryParam.proc.shared = shared;
        threads[1] = StartThread(MainDiscoveryThread, &discoveryParam);
        threadOwners[1].Reset(threads[1]);
        if (!threads[1]) {
            ZR_LOG(LOG_ERROR, L"_beginthreadex Failed, err=%d", static_cast<int>(ZRWinApi::GetLastError()));
            result = DiscoverySystemError;
            // The stop event is set first so the running event thread ends; that thread is then
            // joined alone.
            g_pKernelApi->SetEvent(stopEvent);
            JoinThreads(threads, 1);
        } else {
            // Returns when either thread ends (FALSE means any); the stop event then ends the
            // other thread before both are joined.
            if (g_pKernelApi->WaitForMultipleObjects(2, threads, FALSE, INFINITE) == WAIT_FAILED) {
                ZR_LOG(LOG_ERROR, L"WaitForMultipleObjects failed with (%d)",
                       static_cast<int>(ZRWinApi::GetLastError()));
                result = DiscoverySystemError;
            }
            g_pKernelApi->SetEvent(stopEvent);
            const bool joined = JoinThreads(threads, 2);
            // The engine's result counts only when both the wait and the join succeeded; an
            // earlier failure keeps its own code.
            if (result == DiscoveryOk) {
                if (!joined) {
                    ZR_LOG(LOG_ERROR, L"WaitForMultipleObjects failed with (%d)",
                           static_cast<int>(ZRWinApi::GetLastError()));
                    result = DiscoverySystemError;
                } else
                    result = discoveryParam.result;
            }
        }
    }

    // A search that delivered a device succeeds whatever the engine said; one
    // that delivered nothing keeps the engine's own failure.
    const DiscoveryResult eventResult = eventParam.proc.result;
    // Example: an engine that returns Stopped while the event thread reports NothingFound gives
    // NothingFound; an engine failure X with no device delivered keeps X.
    if (eventResult == DiscoveryOk)
        result = DiscoveryOk;
    else if (result == DiscoveryOk || result == DiscoveryStopped)
        result = eventResult;

    // Exactly one of SearchComplete or SearchFailed is fired for each search.
    if (result == DiscoveryOk)
        Fire_SearchComplete(search.tag);
    else
        Fire_SearchFailed(result, search.tag);

    return result;
}

DiscoveryResult CDiscoveryServer::EventThreadProc(EventProcParam& p)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServer::EventThreadProc");
    // Order matters: index 0 is the stop event, 1 the add queue and 2 the remove queue, matching
    // the WAIT_OBJECT_0 offsets below.
    const HANDLE handles[3] = {p.stopEvent, p.addQueue->GetEventHandle(), p.removeQueue->GetEventHandle()};
    const DWORD timeout = p.timeoutMilliseconds;
    // About one wake per percent: a 12000 ms timeout wakes every 120 ms, and never less than every
    // 1 ms.
    const DWORD wakeInterval = std::max<DWORD>(timeout / 100, 1);
    CElapsed clock;
    DiscoveryResult result = DiscoveryOk;
    bool failed = false;

    auto progress = [&] {
        // Capped at 99 so that 100 is sent only once, after the loop; a zero timeout reports 99.
        const std::uint64_t percent = timeout ? std::min<std::uint64_t>(clock.Now() * 100 / timeout, 99) : 99;
        // A client that returns false asks to stop; setting the shared stop event ends this loop
        // and signals the engine too.
        if (!Fire_SearchProgress(static_cast<unsigned char>(percent), p.tag)) g_pKernelApi->SetEvent(p.stopEvent);
    };

    bool drain = true;
    // Runs until the timeout has elapsed; a zero timeout skips the loop and goes straight to the
    // drain.
    while (clock.Now() < timeout) {
        const DWORD wait = g_pKernelApi->WaitForMultipleObjects(3, handles, FALSE, wakeInterval);
        if (wait == WAIT_TIMEOUT)
            progress();
        else if (wait == WAIT_OBJECT_0)
            break;
        else if (wait == WAIT_OBJECT_0 + 1 || wait == WAIT_OBJECT_0 + 2) {
            // A delivery failure stops the loop at once and skips the final drain.
            result = (wait == WAIT_OBJECT_0 + 1 ? p.addQueue : p.removeQueue)->FireEvents(this);
            if (result != DiscoveryOk) {
                drain = false;
                break;
            }
            progress();
        } else if (wait == WAIT_FAILED) {
            ZR_LOG(LOG_ERROR, L"WaitForMultipleObjects failed!!");
            result = DiscoveryEventWaitFailed;
            failed = true;
            break;
        }
    }
    // After a stop or timeout, records that arrived late are still delivered, adds before removes.
    if (drain && !failed) {
        result = p.addQueue->FireEvents(this);
        if (result == DiscoveryOk) result = p.removeQueue->FireEvents(this);
    }

    Fire_SearchProgress(100, p.tag);
    const DWORD fired = p.addQueue->GetFiredCount();
    // Any delivered device turns a failure into success; success with nothing delivered becomes
    // DiscoveryNothingFound.
    if (result != DiscoveryOk && fired > 0)
        result = DiscoveryOk;
    else if (result == DiscoveryOk && fired == 0)
        result = DiscoveryNothingFound;
    return result;
}

// Calls each client in turn under the lock. A call returning false ends the round early; an
// exception from one client is traced, and the next client is still called.
template <typename Call>
void CDiscoveryServer::ForEachClient(const wchar_t* operation, Call call)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CDiscoveryServer::Fire");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (IDiscoveryClient* client : m_clients) {
        try {
            if (!call(client)) return;
        } catch (...) {
            ZR_LOG(LOG_WARNING, L"IDiscoveryClient->%s threw an exception", operation);
        }
    }
}

void CDiscoveryServer::Fire_Add(IDiscoveredDevice* device, const wchar_t* tag)
{
    ForEachClient(L"Add", [&](IDiscoveryClient* c) {
        c->Add(device, tag);
        return true;
    });
}

void CDiscoveryServer::Fire_Remove(IDiscoveredDevice* device, const wchar_t* tag)
{
    ForEachClient(L"Remove", [&](IDiscoveryClient* c) {
        c->Remove(device, tag);
        return true;
    });
}

bool CDiscoveryServer::Fire_SearchProgress(unsigned char percent, const wchar_t* tag)
{
    bool carryOn = true;
    // carryOn keeps the last answer, so the first client returning false stops the round and
    // becomes the result; with no clients it stays true.
    ForEachClient(L"SearchProgress", [&](IDiscoveryClient* c) { return carryOn = c->SearchProgress(percent, tag); });
    return carryOn;
}

void CDiscoveryServer::Fire_SearchComplete(const wchar_t* tag)
{
    ForEachClient(L"SearchComplete", [&](IDiscoveryClient* c) {
        c->SearchComplete(tag);
        return true;
    });
}

void CDiscoveryServer::Fire_SearchFailed(DiscoveryResult result, const wchar_t* tag)
{
    ForEachClient(L"SearchFailed", [&](IDiscoveryClient* c) {
        c->SearchFailed(result, tag);
        return true;
    });
}

}  // namespace ZRDiscovery
