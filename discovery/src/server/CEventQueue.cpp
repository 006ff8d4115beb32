/*
 * Holds copies of discovered devices until the server hands them to clients, one at a time.
 * QueueEvent appends under the mutex and signals the auto-reset event. FireEvents pops and
 * delivers entries until the deque is empty, calling the subclass's FireEvent, which routes each
 * entry to Fire_Add or Fire_Remove. The event exists only after GetEventHandle has been called:
 * entries queued before that are still delivered by the next FireEvents, but they wake nobody. The
 * fired count is atomic, so it can be read without the queue's lock.
 */
#include "server/CEventQueue.h"

#include "DiscoveryLog.h"
#include "server/CDiscoveryServer.h"

#include "platform/winapi/IKernelApi.h"

#include <new>

ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

using ZRLogging::LOG_ERROR;

namespace ZRDiscovery {

HANDLE CEventQueue::GetEventHandle()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A failed creation leaves the handle invalid, so the next call tries again; until then
    // QueueEvent signals nothing.
    if (!m_event.IsValid()) m_event.Reset(ZRWinApi::g_pKernelApi->CreateEventW(nullptr, FALSE, FALSE, nullptr));
    return m_event.Get();
}

DWORD CEventQueue::GetFiredCount()
{
    return m_fired.load();
}

DiscoveryResult CEventQueue::QueueEvent(IDiscoveredDevice* device, const wchar_t* tag)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CEventQueue::QueueEvent");
    try {
        std::lock_guard<std::mutex> lock(m_lock);
        // The device is copied, so the producer's record may go as soon as this returns. The tag
        // is kept only as a pointer, so its text must outlive the entry.
        m_events.push_back(Entry{CDiscoveredDevice(*device), tag});
        if (m_event.IsValid()) ZRWinApi::g_pKernelApi->SetEvent(m_event.Get());
    } catch (const std::bad_alloc&) {
        ZR_LOG(LOG_ERROR, L"m_qEvents.push failed due to std::bad_alloc");
        return DiscoveryOutOfMemory;
    }
    return DiscoveryOk;
}

DiscoveryResult CEventQueue::FireEvents(CDiscoveryServer* server)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CEventQueue::FireEvents");
    for (;;) {
        try {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_events.empty()) return DiscoveryOk;
            // If copying the entry throws, it is not popped and stays first in the queue for the
            // next call.
            Entry entry = m_events.front();
            m_events.pop_front();
            lock.unlock();
            // Clients are called outside the queue's lock, one event at a time.
            FireEvent(server, &entry.device, entry.tag);
            // Counted only after the client call has returned.
            m_fired.fetch_add(1);
        } catch (const std::bad_alloc&) {
            ZR_LOG(LOG_ERROR, L"Unable to fire events due to std::bad_alloc");
            return DiscoveryOutOfMemory;
        }
    }
}

void CAddEventQueue::FireEvent(CDiscoveryServer* server, IDiscoveredDevice* device, const wchar_t* tag)
{
    server->Fire_Add(device, tag);
}

void CRemoveEventQueue::FireEvent(CDiscoveryServer* server, IDiscoveredDevice* device, const wchar_t* tag)
{
    server->Fire_Remove(device, tag);
}

}  // namespace ZRDiscovery
