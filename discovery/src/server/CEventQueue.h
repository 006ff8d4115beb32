#pragma once
// Discovered devices on their way from the network side to the clients: the
// producers copy each record in and never wait for a client; the event
// thread fires them in batches, outside the queue's lock.

#include "discovery/CDiscoveredDevice.h"
#include "discovery/DiscoveryLib.h"

#include "platform/WinTypes.h"
#include "platform/winapi/UniqueHandle.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

namespace ZRDiscovery {

class CDiscoveryServer;

class CEventQueue {
public:
    CEventQueue() = default;
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;
    virtual ~CEventQueue() = default;

    // Auto-reset, made on the first call; null when it cannot be made.
    virtual HANDLE GetEventHandle();
    virtual DWORD GetFiredCount();
    virtual DiscoveryResult QueueEvent(IDiscoveredDevice* device, const wchar_t* tag);
    virtual DiscoveryResult FireEvents(CDiscoveryServer* server);
    virtual void FireEvent(CDiscoveryServer* server, IDiscoveredDevice* device, const wchar_t* tag) = 0;

private:
    struct Entry {
        CDiscoveredDevice device;
        const wchar_t* tag;
    };
    std::mutex m_lock;
    ZRWinApi::CUniqueHandle m_event;
    std::deque<Entry> m_events;
    std::atomic<DWORD> m_fired{0};
};

class CAddEventQueue : public CEventQueue {
public:
    void FireEvent(CDiscoveryServer* server, IDiscoveredDevice* device, const wchar_t* tag) override;
};

class CRemoveEventQueue : public CEventQueue {
public:
    void FireEvent(CDiscoveryServer* server, IDiscoveredDevice* device, const wchar_t* tag) override;
};

}  // namespace ZRDiscovery
