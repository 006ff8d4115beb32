#pragma once
// A manual-reset kernel event that is set when a socket has data to read,
// for waiting on sockets together with other kernel objects. Like a socket
// event association, it is set again after each read while data remains:
// Rearm() after every read lets the watcher look at the socket again.

#include "platform/WinTypes.h"
#include "platform/winapi/UniqueFd.h"
#include "platform/winapi/UniqueHandle.h"

#include <mutex>
#include <thread>

namespace ZRDiscovery {

class CSocketReadEvent {
public:
    // Null Event() when the event or the watcher cannot be made.
    explicit CSocketReadEvent(int socket);
    ~CSocketReadEvent();
    CSocketReadEvent(const CSocketReadEvent&) = delete;
    CSocketReadEvent& operator=(const CSocketReadEvent&) = delete;

    HANDLE Event() const { return m_event.Get(); }
    void Rearm();

private:
    void Watch();
    void Wake();

    int m_socket;
    ZRWinApi::CUniqueFd m_wake;  // eventfd that interrupts the watcher's poll
    ZRWinApi::CUniqueHandle m_event;
    std::mutex m_lock;
    bool m_armed = true;
    bool m_stop = false;
    std::thread m_watcher;
};

}  // namespace ZRDiscovery
