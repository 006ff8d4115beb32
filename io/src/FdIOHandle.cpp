#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "IOHandle.h"
#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/Win32Error.h"

namespace ZRIOStack {

namespace {

void SleepMs(DWORD ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The system calls of one channel: a socket's go through the sockets facade,
// a device's (the printer channel) straight to the descriptor.
class CChannel {
public:
    CChannel(int fd, bool socket) : m_fd(fd), m_socket(socket) {}

    // Bytes moved; -1 with *again set (nothing ready, try later) or with
    // *error (the channel's error code).
    long Move(bool write, BYTE* buffer, ULONG size, bool* again, DWORD* error) const
    {
        *again = false;
        long moved;
        if (m_socket) {
            ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
            const int count = static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
            moved = write ? sockets.send(m_fd, reinterpret_cast<const char*>(buffer), count, 0)
                          : sockets.recv(m_fd, reinterpret_cast<char*>(buffer), count, 0);
            if (moved >= 0) return moved;
            const int code = sockets.WSAGetLastError();
            *again = code == ZRWinApi::WSAEWOULDBLOCK || code == ZRWinApi::WSAEINTR;
            *error = static_cast<DWORD>(code);
            return -1;
        }
        moved = write ? ::write(m_fd, buffer, size) : ::read(m_fd, buffer, size);
        if (moved >= 0) return moved;
        *again = errno == EAGAIN || errno == EINTR;
        *error = ZRWinApi::Win32ErrorFromErrno(errno);
        return -1;
    }

    // > 0 ready (events in *revents), 0 time-out, < 0 failed.
    int Poll(short events, int ms, short* revents) const
    {
        pollfd pfd{m_fd, events, 0};
        int n;
        if (m_socket) {
            do {
                n = ZRWinApi::g_pWinSockApi->WSAPoll(&pfd, 1, ms);
            } while (n < 0 && ZRWinApi::g_pWinSockApi->WSAGetLastError() == ZRWinApi::WSAEINTR);
        } else {
            do {
                n = poll(&pfd, 1, ms);
            } while (n < 0 && errno == EINTR);
        }
        *revents = pfd.revents;
        return n;
    }

    bool Shutdown() const { return !m_socket || ZRWinApi::g_pWinSockApi->shutdown(m_fd, ZRWinApi::SD_BOTH) == 0; }

    void Close() const
    {
        if (m_fd < 0) return;
        if (m_socket)
            ZRWinApi::g_pWinSockApi->closesocket(m_fd);
        else
            ::close(m_fd);
    }

private:
    int m_fd;
    bool m_socket;
};

// A transfer that waits for the fd to become ready and then moves the bytes
// in Wait; nothing is in flight in the kernel, so a cancel only stops it.
class CFdTransfer : public IIOTransfer {
public:
    CFdTransfer(const CChannel& channel, bool write, BYTE* buffer, ULONG size, bool* eof)
        : m_channel(channel), m_write(write), m_buffer(buffer), m_size(size), m_eof(eof)
    {
    }

    DWORD Wait(DWORD ms) override
    {
        if (m_ended) return WAIT_OBJECT_0;
        if (!m_write && *m_eof) {
            // Nothing more will arrive: let the caller's deadline decide.
            SleepMs(ms);
            return WAIT_TIMEOUT;
        }
        short revents = 0;
        const int n = m_channel.Poll(static_cast<short>(m_write ? POLLOUT : POLLIN),
                                     static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms), &revents);
        if (n < 0) return WAIT_FAILED;
        if (n == 0) return WAIT_TIMEOUT;
        bool again = false;
        const long moved = m_channel.Move(m_write, m_buffer, m_size, &again, &m_error);
        if (moved < 0) {
            if (again) {
                m_error = ERROR_SUCCESS;
                return WAIT_TIMEOUT;  // spurious readiness
            }
        } else if (moved == 0 && !m_write && m_size > 0) {
            *m_eof = true;
            return WAIT_TIMEOUT;
        } else {
            m_transferred = static_cast<ULONG>(moved);
        }
        m_ended = true;
        return WAIT_OBJECT_0;
    }

    bool GetResult(ULONG* transferred, DWORD* error) override
    {
        // The bytes move inside Wait, so an unfinished transfer has moved
        // nothing; a cancelled one stays unfinished.
        if (transferred) *transferred = m_transferred;
        if (!m_ended) {
            if (!m_cancelled) {
                // Waiting result of a transfer not cancelled: wait for it.
                while (Wait(1000) == WAIT_TIMEOUT && !(!m_write && *m_eof)) {
                }
                if (m_ended) return GetResult(transferred, error);
            }
            if (error) *error = ERROR_OPERATION_ABORTED;
            return false;
        }
        if (m_error != ERROR_SUCCESS) {
            if (error) *error = m_error;
            return false;
        }
        if (error) *error = ERROR_SUCCESS;
        return true;
    }

    bool Cancel(DWORD*) override
    {
        m_cancelled = true;
        return true;
    }

private:
    const CChannel& m_channel;
    bool m_write;
    BYTE* m_buffer;
    ULONG m_size;
    bool* m_eof;
    bool m_ended = false;
    bool m_cancelled = false;
    ULONG m_transferred = 0;
    DWORD m_error = ERROR_SUCCESS;
};

class CFdIOHandle : public IIOHandle {
public:
    // A socket comes non-blocking from its maker.
    CFdIOHandle(int fd, bool socket) : m_channel(fd, socket)
    {
        if (socket) return;
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    ~CFdIOHandle() override { m_channel.Close(); }
    CFdIOHandle(const CFdIOHandle&) = delete;
    CFdIOHandle& operator=(const CFdIOHandle&) = delete;

    bool StartRead(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped) override
    {
        m_used.store(true, std::memory_order_relaxed);
        *transferred = 0;
        if (!m_eof) {
            bool again = false;
            DWORD error = ERROR_SUCCESS;
            const long n = m_channel.Move(false, buffer, size, &again, &error);
            if (n > 0 || (n == 0 && size == 0)) {
                *transferred = static_cast<ULONG>(n);
                return true;
            }
            if (n == 0) {
                m_eof = true;
            } else if (!again) {
                overlapped.error = error;
                return false;
            }
        }
        overlapped.transfer = std::make_unique<CFdTransfer>(m_channel, false, buffer, size, &m_eof);
        overlapped.error = ERROR_IO_PENDING;
        return false;
    }

    bool StartWrite(const BYTE* buffer, ULONG count, ULONG* transferred, IOOverlapped& overlapped) override
    {
        m_used.store(true, std::memory_order_relaxed);
        *transferred = 0;
        bool again = false;
        DWORD error = ERROR_SUCCESS;
        const long n = m_channel.Move(true, const_cast<BYTE*>(buffer), count, &again, &error);
        if (n >= 0) {
            *transferred = static_cast<ULONG>(n);
            return true;
        }
        if (!again) {
            overlapped.error = error;
            return false;
        }
        overlapped.transfer =
            std::make_unique<CFdTransfer>(m_channel, true, const_cast<BYTE*>(buffer), count, &m_eof);
        overlapped.error = ERROR_IO_PENDING;
        return false;
    }

    bool IsPeerClosed() override
    {
        short revents = 0;
        return m_channel.Poll(POLLRDHUP, 0, &revents) > 0 && (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    bool Shutdown() override { return m_channel.Shutdown(); }

    bool IsUnused() const override { return !m_used.load(std::memory_order_relaxed); }

    ULONG ReadArrived(BYTE* buffer, ULONG size) override
    {
        if (m_eof || size == 0) return 0;
        bool again = false;
        DWORD error = ERROR_SUCCESS;
        const long n = m_channel.Move(false, buffer, size, &again, &error);
        if (n == 0) m_eof = true;
        return n > 0 ? static_cast<ULONG>(n) : 0;
    }

private:
    CChannel m_channel;
    bool m_eof = false;
    std::atomic<bool> m_used{false};  // reads and writes may run on two threads
};

}  // namespace

std::unique_ptr<IIOHandle> MakeFdIOHandle(int fd)
{
    return std::make_unique<CFdIOHandle>(fd, false);
}

std::unique_ptr<IIOHandle> MakeSocketIOHandle(int socket)
{
    return std::make_unique<CFdIOHandle>(socket, true);
}

}  // namespace ZRIOStack
