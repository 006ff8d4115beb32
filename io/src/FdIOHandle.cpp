#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "IOHandle.h"
#include "platform/winapi/Win32Error.h"

namespace ZRIOStack {

namespace {

void SleepMs(DWORD ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

class CFdIOHandle;

// A transfer that waits for the fd to become ready and then moves the bytes
// in Wait; nothing is in flight in the kernel, so a cancel only stops it.
class CFdTransfer : public IIOTransfer {
public:
    CFdTransfer(int fd, bool write, BYTE* buffer, ULONG size, bool* eof)
        : m_fd(fd), m_write(write), m_buffer(buffer), m_size(size), m_eof(eof)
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
        pollfd pfd{m_fd, static_cast<short>(m_write ? POLLOUT : POLLIN), 0};
        int n;
        do {
            n = poll(&pfd, 1, static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
        } while (n < 0 && errno == EINTR);
        if (n < 0) return WAIT_FAILED;
        if (n == 0) return WAIT_TIMEOUT;
        ssize_t moved = m_write ? ::send(m_fd, m_buffer, m_size, MSG_NOSIGNAL) : ::read(m_fd, m_buffer, m_size);
        if (moved < 0 && m_write && errno == ENOTSOCK) moved = ::write(m_fd, m_buffer, m_size);
        if (moved < 0) {
            if (errno == EAGAIN || errno == EINTR) return WAIT_TIMEOUT;  // spurious readiness
            m_error = ZRWinApi::Win32ErrorFromErrno(errno);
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
    int m_fd;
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
    explicit CFdIOHandle(int fd) : m_fd(fd)
    {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    ~CFdIOHandle() override
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFdIOHandle(const CFdIOHandle&) = delete;
    CFdIOHandle& operator=(const CFdIOHandle&) = delete;

    bool StartRead(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped) override
    {
        m_used.store(true, std::memory_order_relaxed);
        *transferred = 0;
        if (!m_eof) {
            ssize_t n = ::read(m_fd, buffer, size);
            if (n > 0 || (n == 0 && size == 0)) {
                *transferred = static_cast<ULONG>(n);
                return true;
            }
            if (n == 0) {
                m_eof = true;
            } else if (errno != EAGAIN && errno != EINTR) {
                overlapped.error = ZRWinApi::Win32ErrorFromErrno(errno);
                return false;
            }
        }
        overlapped.transfer = std::make_unique<CFdTransfer>(m_fd, false, buffer, size, &m_eof);
        overlapped.error = ERROR_IO_PENDING;
        return false;
    }

    bool StartWrite(const BYTE* buffer, ULONG count, ULONG* transferred, IOOverlapped& overlapped) override
    {
        m_used.store(true, std::memory_order_relaxed);
        *transferred = 0;
        ssize_t n = ::send(m_fd, buffer, count, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(m_fd, buffer, count);
        if (n >= 0) {
            *transferred = static_cast<ULONG>(n);
            return true;
        }
        if (errno != EAGAIN && errno != EINTR) {
            overlapped.error = ZRWinApi::Win32ErrorFromErrno(errno);
            return false;
        }
        overlapped.transfer = std::make_unique<CFdTransfer>(m_fd, true, const_cast<BYTE*>(buffer), count, &m_eof);
        overlapped.error = ERROR_IO_PENDING;
        return false;
    }

    bool IsPeerClosed() override
    {
        pollfd pfd{m_fd, POLLRDHUP, 0};
        return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    bool Shutdown() override { return ::shutdown(m_fd, SHUT_RDWR) == 0 || errno == ENOTSOCK; }

    bool IsUnused() const override { return !m_used.load(std::memory_order_relaxed); }

    ULONG ReadArrived(BYTE* buffer, ULONG size) override
    {
        if (m_eof || size == 0) return 0;
        ssize_t n;
        do {
            n = ::read(m_fd, buffer, size);
        } while (n < 0 && errno == EINTR);
        if (n == 0) m_eof = true;
        return n > 0 ? static_cast<ULONG>(n) : 0;
    }

private:
    int m_fd;
    bool m_eof = false;
    std::atomic<bool> m_used{false};  // reads and writes may run on two threads
};

}  // namespace

std::unique_ptr<IIOHandle> MakeFdIOHandle(int fd)
{
    return std::make_unique<CFdIOHandle>(fd);
}

}  // namespace ZRIOStack
