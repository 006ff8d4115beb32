/*
 * Turns socket readability into a kernel event. A watcher thread polls the eventfd and, while
 * armed, the socket. When the socket is readable or in error, the watcher disarms and sets the
 * event. Rearm arms it again and wakes the poll so the socket is looked at anew. The destructor
 * sets the stop flag under the lock, wakes the watcher and joins it, so the socket must stay open
 * until then.
 */
#include "session/CSocketReadEvent.h"

#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IWinSockApi.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace ZRDiscovery {

CSocketReadEvent::CSocketReadEvent(int socket) : m_socket(socket)
{
    m_wake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_wake.IsValid()) return;
    m_event.Reset(ZRWinApi::g_pKernelApi->CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_event.IsValid()) return;
    try {
        m_watcher = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        // A watcher that cannot start leaves Event() null, which is the failure the caller checks
        // for. No thread is joined later.
        m_event.Reset();
    }
}

CSocketReadEvent::~CSocketReadEvent()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    Wake();
    if (m_watcher.joinable()) m_watcher.join();
}

void CSocketReadEvent::Wake()
{
    if (!m_wake.IsValid()) return;
    // Adding 1 to the eventfd counter makes it readable until the watcher drains it.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wake.Get(), &one, sizeof(one));
}

void CSocketReadEvent::Rearm()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_armed = true;
    }
    Wake();
}

void CSocketReadEvent::Watch()
{
    for (;;) {
        bool armed;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop) return;
            armed = m_armed;
        }
        // Disarmed, the socket is not looked at until the next read.
        ZRWinApi::WSAPOLLFD fds[2] = {{m_wake.Get(), POLLIN, 0}, {armed ? m_socket : -1, POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, loops back and checks the stop flag
        // again.
        if (ZRWinApi::g_pWinSockApi->WSAPoll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            // The read resets the counter to zero, so the next poll blocks again.
            [[maybe_unused]] ssize_t read = ::read(m_wake.Get(), &count, sizeof(count));
        }
        // An error or hang-up also sets the event, so a waiter goes on to read and meets the error
        // there.
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_armed = false;
            ZRWinApi::g_pKernelApi->SetEvent(m_event.Get());
        }
    }
}

}  // namespace ZRDiscovery
