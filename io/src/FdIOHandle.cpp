// The kernel's TCP_INFO with the acknowledged byte count (not in libc's).
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "IOHandle.h"
#include "platform/winapi/ExitCuts.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/IWinSockApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRIOStack {

namespace {

// The system calls of one channel, which it owns.
class CChannel {
public:
    virtual ~CChannel() = default;
    // Bytes moved; -1 with *again set (nothing ready, try later) or with
    // *error (the channel's error code).
    virtual long Move(bool write, BYTE* buffer, ULONG size, bool* again, DWORD* error) const = 0;
    // > 0 ready (events in *revents), 0 time-out, < 0 failed.
    virtual int Poll(short events, DWORD ms, short* revents) const = 0;
    virtual void SetWriteOnly() {}
    // What a pending write waits for; with POLLIN the channel has bytes to
    // throw away (Discard) before it can write.
    virtual short WriteEvents() const { return POLLOUT; }
    virtual void Discard() const {}
    // A write may try its bytes when the wait for readiness timed out.
    virtual bool TriesUnready() const { return false; }
    virtual EndOfStream Shutdown(DWORD /*idleMs*/) const { return {}; }
    virtual void SetEndProgress(ZRUtils::IProgress* /*progress*/) {}
    virtual bool Cut() const { return true; }
    // Sends what the writes left waiting (before a read: the answer may need it).
    virtual void Push() const {}
};

// A socket's calls go through the sockets facade, errors in its numbering.
//
// Writes between two reads leave in full segments, however small the pieces
// they come in (a firmware stream in 2048-byte writes would cost the printer
// a segment, an ACK and a wake-up per piece): the first write goes out as it
// is and a second one puts the cork on. The partial segment at the end goes
// with the next read (whose answer may wait for it), with the shutdown, or
// after at most 200 ms by the kernel's own limit. A request written in one
// piece and then answered (every HTTP GET) never touches the cork.
class CSocketChannel : public CChannel {
public:
    explicit CSocketChannel(ZRWinApi::CUniqueSocket socket) : m_socket(std::move(socket)) {}
    ~CSocketChannel() override { ZRWinApi::UnlistForExitCut(m_socket.Get()); }
    CSocketChannel(const CSocketChannel&) = delete;
    CSocketChannel& operator=(const CSocketChannel&) = delete;

    long Move(bool write, BYTE* buffer, ULONG size, bool* again, DWORD* error) const override
    {
        ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
        // Written to: no end but the orderly close (Shutdown) may end the
        // stream in order. Linger 0 before the first byte makes every other
        // close a reset, the kernel's close of a killed process included;
        // the listing covers the exits that still run code of ours.
        if (write && !m_listed.exchange(true, std::memory_order_relaxed)) {
            SetLinger(true);
            ZRWinApi::ListForExitCut(m_socket.Get(), ZRWinApi::ExitCutKind::Socket);
        }
        if (write && m_wrote.exchange(true, std::memory_order_acq_rel) && !m_corked.load(std::memory_order_acquire))
            m_corked.store(SetCork(true), std::memory_order_release);
        const int count = static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
        const long moved = write ? sockets.send(m_socket.Get(), reinterpret_cast<const char*>(buffer), count, 0)
                                 : sockets.recv(m_socket.Get(), reinterpret_cast<char*>(buffer), count, 0);
        *again = false;
        if (moved >= 0) {
            if (write) m_written.fetch_add(static_cast<ULONGLONG>(moved), std::memory_order_relaxed);
            return moved;
        }
        const int code = sockets.WSAGetLastError();
        *again = code == ZRWinApi::WSAEWOULDBLOCK || code == ZRWinApi::WSAEINTR;
        *error = static_cast<DWORD>(code);
        return -1;
    }

    int Poll(short events, DWORD ms, short* revents) const override
    {
        ZRWinApi::WSAPOLLFD pfd{m_socket.Get(), events, 0};
        const int timeout = static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
        int n;
        do {
            n = ZRWinApi::g_pWinSockApi->WSAPoll(&pfd, 1, timeout);
        } while (n < 0 && ZRWinApi::g_pWinSockApi->WSAGetLastError() == ZRWinApi::WSAEINTR);
        *revents = pfd.revents;
        return n;
    }

    // Before the stream's first byte: the acknowledged count also holds the
    // handshake, and the stream's bytes start after it.
    void SetWriteOnly() override
    {
        m_writeOnly.store(true, std::memory_order_relaxed);
        tcp_info info{};
        if (m_written.load(std::memory_order_relaxed) == 0 && ReadInfo(&info))
            m_ackedBefore.store(info.tcpi_bytes_acked, std::memory_order_relaxed);
    }

    // A socket polls writable only once a third of its buffer is free again,
    // which a slow peer may take longer than the write time-out to drain
    // while it takes bytes all along; every byte it takes makes room for a send.
    bool TriesUnready() const override { return true; }

    short WriteEvents() const override
    {
        const bool listen =
            m_writeOnly.load(std::memory_order_relaxed) && !m_peerEnded.load(std::memory_order_relaxed);
        return static_cast<short>(POLLOUT | (listen ? POLLIN : 0));
    }

    // A write that goes at once reads nothing: what the peer says waits
    // until a write waits for room (or the end), which costs no call per
    // write; a peer whose words fill this socket's buffer is heard then.
    //
    // One call reads at most kDiscardBound bytes: a peer that talks faster
    // than this reads must not hold the writer (or the end) past its time-out.
    void Discard() const override
    {
        if (m_peerEnded.load(std::memory_order_relaxed)) return;
        ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
        // Small: a printer says little, and a larger block would stay
        // resident in the stack of every worker thread.
        char block[256];
        for (size_t read = 0; read < kDiscardBound;) {
            const int n = sockets.recv(m_socket.Get(), block, sizeof block, 0);
            if (n > 0) {
                m_heard.store(true, std::memory_order_relaxed);
                read += static_cast<size_t>(n);
                continue;
            }
            if (n == 0) {
                m_peerEnded.store(true, std::memory_order_relaxed);
                return;
            }
            const int code = sockets.WSAGetLastError();
            if (code == ZRWinApi::WSAEINTR) continue;
            if (code != ZRWinApi::WSAEWOULDBLOCK) {
                // Reset by the peer: it may not have every byte.
                m_peerFailed.store(true, std::memory_order_relaxed);
                m_peerEnded.store(true, std::memory_order_relaxed);
            }
            return;
        }
    }

    static constexpr size_t kDiscardBound = 64 * 1024;

    EndOfStream Shutdown(DWORD idleMs) const override
    {
        // A cut socket sends no FIN: that would end its stream in order.
        if (m_cut.load(std::memory_order_acquire)) {
            tcp_info info{};
            return {EndOfStream::How::Cut, Left(ReadInfo(&info) ? &info : nullptr)};
        }
        if (m_writeOnly.load(std::memory_order_relaxed)) return EndStream(idleMs);
        // The orderly end: the close after it must not drop what is still
        // queued, so the reset set at the first write comes off first.
        const bool kept = !m_listed.load(std::memory_order_relaxed) || SetLinger(false);
        if (ZRWinApi::g_pWinSockApi->shutdown(m_socket.Get(), ZRWinApi::SD_BOTH) == 0 && kept) return {};
        return {EndOfStream::How::Failed, 0};
    }

    void SetEndProgress(ZRUtils::IProgress* progress) override { m_endProgress = progress; }

    bool Cut() const override
    {
        m_cut.store(true, std::memory_order_release);
        return SetLinger(true);
    }

    void Push() const override
    {
        // Uncorking sends the partial segment; the next writes start afresh.
        m_wrote.store(false, std::memory_order_release);
        if (m_corked.exchange(false, std::memory_order_acq_rel)) SetCork(false);
    }

private:
    // The end of a written stream: the FIN goes after the last byte, and
    // once the peer acknowledged it, it has every byte. A peer that spoke
    // is given its own end as well (it has then read ours): speaking again
    // after its last byte came, as printers report the end of a job, it
    // would otherwise meet a closed socket and be reset before it read the
    // end. A silent one is not waited for: that would cost every transfer a
    // round of the printer's own. Meanwhile what the peer sends is thrown
    // away: unread, it would turn the close into a reset that drops the
    // tail still queued.
    //
    // The kernel may still hold megabytes when the last write returns, so
    // the wait follows the rule of the writes: it lasts while the peer
    // acknowledges bytes and ends when nothing moved for `idleMs` (or when
    // the end's progress, the caller's bound, says stop). A reset is seen
    // whether or not the peer ended its side first (once it did, reads
    // answer its end, never the reset: the socket's error tells). Only an
    // acknowledged stream that the peer did not reset takes back the reset
    // set at the first write.
    //
    // A peer that reset once it acknowledged every byte has the whole
    // stream in its kernel, whether or not our FIN went out before the
    // reset. A reset once the whole stream and its FIN went out (nothing of
    // it still unsent in the kernel) may come from a peer that read all of
    // it as well: a receiver delays its acknowledgement of the last segments
    // once it has the FIN, and the acknowledgement that rides in a reset is
    // not counted. Whether it came first is the peer's timing, so such a
    // reset counts as one after every byte. A reset before either does not.
    EndOfStream EndStream(DWORD idleMs) const
    {
        ZRWinApi::IWinSockApi& sockets = *ZRWinApi::g_pWinSockApi;
        ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
        // Even an empty stream ends with a reset when its end is not taken.
        if (!m_listed.load(std::memory_order_relaxed)) SetLinger(true);
        // A peer that reset before the end leaves the socket closed: the
        // shutdown fails, and the state below tells why.
        const bool ended = sockets.shutdown(m_socket.Get(), ZRWinApi::SD_SEND) == 0;
        DWORD lastMove = kernel.GetTickCount();
        ULONGLONG lastLeft = ~0ULL;
        DWORD slice = 1;  // ms; an acknowledgement raises no event to wait for
        for (;;) {
            tcp_info info{};
            if (!ReadInfo(&info)) return {EndOfStream::How::Failed, Left(nullptr)};
            Discard();
            const ULONGLONG left = Left(&info);
            if (m_peerFailed.load(std::memory_order_relaxed) ||
                (info.tcpi_state == kTcpClose && (PendingError() != 0 || left != 0))) {
                // The acknowledgements that came before the reset count.
                const bool read = ReadInfo(&info);
                const ULONGLONG before = read ? Left(&info) : left;
                // The FIN counts in the unsent bytes until it went out.
                const bool allOut = ended && read && info.tcpi_notsent_bytes == 0;
                if (allOut) return {EndOfStream::How::ResetAfterEnd, before};
                if (before == 0) return {EndOfStream::How::ResetAfterAcknowledged, 0};
                return {EndOfStream::How::Reset, before};
            }
            if (!ended) return {EndOfStream::How::Failed, left};
            // FIN_WAIT2: our FIN is acknowledged. CLOSE without an error:
            // both ends are acknowledged.
            const bool acknowledged = left == 0 && (info.tcpi_state == kTcpFinWait2 || info.tcpi_state == kTcpClose);
            const DWORD now = kernel.GetTickCount();
            if (left < lastLeft) {
                lastLeft = left;
                lastMove = now;
            }
            const bool stalled = now - lastMove >= idleMs;
            const bool outOfTime = m_endProgress != nullptr && !m_endProgress->Update(0);
            if (acknowledged &&
                (info.tcpi_state == kTcpClose || !m_heard.load(std::memory_order_relaxed) || stalled || outOfTime)) {
                // A peer that keeps its side open is left with its acknowledged stream.
                if (SetLinger(false)) return {};
                return {EndOfStream::How::Failed, 0};
            }
            if (stalled) return {EndOfStream::How::Stalled, left};
            if (outOfTime) return {EndOfStream::How::OutOfTime, left};
            const int wait = static_cast<int>(std::min<DWORD>(slice, idleMs - (now - lastMove)));
            if (m_peerEnded.load(std::memory_order_relaxed)) {
                // Nothing more to read; the socket would poll as hung up at once.
                sockets.WSAPoll(nullptr, 0, wait);
            } else {
                // The peer's data and its end wake this at once.
                ZRWinApi::WSAPOLLFD pfd{m_socket.Get(), POLLIN, 0};
                sockets.WSAPoll(&pfd, 1, wait);
            }
            slice = std::min<DWORD>(slice * 2, 50);
        }
    }

    bool ReadInfo(tcp_info* info) const
    {
        int length = sizeof *info;
        return ZRWinApi::g_pWinSockApi->getsockopt(m_socket.Get(), IPPROTO_TCP, TCP_INFO,
                                                   reinterpret_cast<char*>(info), &length) == 0;
    }

    // The stream's bytes the peer has not acknowledged; all of them without `info`.
    ULONGLONG Left(const tcp_info* info) const
    {
        const ULONGLONG written = m_written.load(std::memory_order_relaxed);
        if (info == nullptr) return written;
        const ULONGLONG acked = info->tcpi_bytes_acked - m_ackedBefore.load(std::memory_order_relaxed);
        return acked >= written ? 0 : written - acked;
    }

    // The socket's pending error (a reset), taken off the socket.
    int PendingError() const
    {
        int error = 0;
        int length = sizeof error;
        if (ZRWinApi::g_pWinSockApi->getsockopt(m_socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                                &length) != 0)
            return -1;
        return error;
    }

    // On: linger 0, the close drops what is still queued and sends a reset.
    // Off: the close ends the stream in order after what is queued.
    bool SetLinger(bool reset) const
    {
        const linger value{reset ? 1 : 0, 0};
        return ZRWinApi::g_pWinSockApi->setsockopt(m_socket.Get(), SOL_SOCKET, SO_LINGER,
                                                   reinterpret_cast<const char*>(&value), sizeof value) == 0;
    }

    bool SetCork(bool on) const
    {
        const int value = on ? 1 : 0;
        return ZRWinApi::g_pWinSockApi->setsockopt(m_socket.Get(), IPPROTO_TCP, TCP_CORK,
                                                   reinterpret_cast<const char*>(&value), sizeof value) == 0;
    }

    ZRWinApi::CUniqueSocket m_socket;
    // A read and a write may run on two threads.
    mutable std::atomic<bool> m_wrote{false};         // written since the last push
    mutable std::atomic<bool> m_corked{false};        // the cork is on
    mutable std::atomic<bool> m_listed{false};        // written to: linger 0, listed for the cut at an early exit
    mutable std::atomic<bool> m_cut{false};           // the close is a reset
    std::atomic<bool> m_writeOnly{false};             // what arrives is thrown away
    mutable std::atomic<bool> m_heard{false};         // the peer said something
    mutable std::atomic<bool> m_peerEnded{false};     // nothing more will arrive
    mutable std::atomic<bool> m_peerFailed{false};    // the peer reset the stream
    mutable std::atomic<ULONGLONG> m_written{0};      // bytes of the stream handed to the kernel
    mutable std::atomic<ULONGLONG> m_ackedBefore{0};  // the acknowledged count before the stream
    ZRUtils::IProgress* m_endProgress = nullptr;      // set and asked by the thread that shuts down

    // The connection states TCP_INFO reports (the kernel's numbering).
    static constexpr int kTcpFinWait2 = 5;
    static constexpr int kTcpClose = 7;
};

// A device's (the printer channel) go through the kernel facade's
// descriptor operations.
class CDeviceChannel : public CChannel {
public:
    explicit CDeviceChannel(ZRWinApi::CUniqueFd fd) : m_fd(std::move(fd)) {}
    ~CDeviceChannel() override { ZRWinApi::UnlistForExitCut(m_fd.Get()); }
    CDeviceChannel(const CDeviceChannel&) = delete;
    CDeviceChannel& operator=(const CDeviceChannel&) = delete;

    long Move(bool write, BYTE* buffer, ULONG size, bool* again, DWORD* error) const override
    {
        ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
        if (write && !m_listed.exchange(true, std::memory_order_relaxed))
            ZRWinApi::ListForExitCut(m_fd.Get(), ZRWinApi::ExitCutKind::PrinterChannel);
        DWORD moved = 0;
        const BOOL done = write ? kernel.WriteDescriptor(m_fd.Get(), buffer, size, &moved)
                                : kernel.ReadDescriptor(m_fd.Get(), buffer, size, &moved);
        *again = false;
        // A write the device took only a part of has still moved those bytes.
        if (done || moved > 0) return static_cast<long>(moved);
        *error = ZRWinApi::GetLastError();
        *again = *error == ERROR_IO_PENDING;
        return -1;
    }

    int Poll(short events, DWORD ms, short* revents) const override
    {
        return ZRWinApi::g_pKernelApi->PollDescriptor(m_fd.Get(), events, ms, revents);
    }

    void SetWriteOnly() override { m_writeOnly.store(true, std::memory_order_relaxed); }

    // A write on the non-blocking printer channel returns once its last
    // block is handed to the device, not once the device took it, and the
    // close kills a block still under way: the orderly end waits for the
    // channel to be writable again, which it is when that block is done.
    // What the printer sends back stays in the driver and costs nothing.
    EndOfStream Shutdown(DWORD idleMs) const override
    {
        if (m_cut.load(std::memory_order_acquire) || !m_writeOnly.load(std::memory_order_relaxed) ||
            !m_listed.load(std::memory_order_relaxed))
            return {};
        short revents = 0;
        if (Poll(POLLOUT, idleMs, &revents) > 0 && (revents & POLLOUT) != 0 && (revents & (POLLERR | POLLHUP)) == 0)
            return {};
        return {EndOfStream::How::Stalled, 0};
    }

    // Closing the channel drops the write under way; the soft reset makes
    // the printer drop what it already holds of the job.
    bool Cut() const override
    {
        m_cut.store(true, std::memory_order_release);
        return ZRWinApi::g_pKernelApi->ResetPrinterChannel(m_fd.Get()) != FALSE;
    }

private:
    ZRWinApi::CUniqueFd m_fd;
    mutable std::atomic<bool> m_listed{false};  // listed for the cut at an early exit
    mutable std::atomic<bool> m_cut{false};     // soft reset: nothing more to wait for
    std::atomic<bool> m_writeOnly{false};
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
            ZRWinApi::g_pKernelApi->Sleep(ms);
            return WAIT_TIMEOUT;
        }
        short revents = 0;
        const int n = m_channel.Poll(m_write ? m_channel.WriteEvents() : static_cast<short>(POLLIN), ms, &revents);
        if (n < 0) return WAIT_FAILED;
        if (n == 0 && !(m_write && m_channel.TriesUnready())) return WAIT_TIMEOUT;
        if (n > 0 && m_write && (revents & (POLLOUT | POLLERR | POLLHUP)) == 0) {
            // The peer spoke while the write waits for room.
            m_channel.Discard();
            return WAIT_TIMEOUT;
        }
        bool again = false;
        const long moved = m_channel.Move(m_write, m_buffer, m_size, &again, &m_error);
        if (moved < 0) {
            if (again) {
                m_error = ERROR_SUCCESS;
                return WAIT_TIMEOUT;  // spurious readiness, or still no room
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
    // The channel comes non-blocking from its maker.
    explicit CFdIOHandle(std::unique_ptr<CChannel> channel) : m_channel(std::move(channel)) {}
    CFdIOHandle(const CFdIOHandle&) = delete;
    CFdIOHandle& operator=(const CFdIOHandle&) = delete;

    bool StartRead(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped) override
    {
        m_used.store(true, std::memory_order_relaxed);
        *transferred = 0;
        m_channel->Push();
        if (!m_eof) {
            bool again = false;
            DWORD error = ERROR_SUCCESS;
            const long n = m_channel->Move(false, buffer, size, &again, &error);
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
        overlapped.transfer = std::make_unique<CFdTransfer>(*m_channel, false, buffer, size, &m_eof);
        overlapped.error = ERROR_IO_PENDING;
        return false;
    }

    bool StartWrite(const BYTE* buffer, ULONG count, ULONG* transferred, IOOverlapped& overlapped) override
    {
        m_used.store(true, std::memory_order_relaxed);
        *transferred = 0;
        bool again = false;
        DWORD error = ERROR_SUCCESS;
        const long n = m_channel->Move(true, const_cast<BYTE*>(buffer), count, &again, &error);
        if (n >= 0) {
            *transferred = static_cast<ULONG>(n);
            return true;
        }
        if (!again) {
            overlapped.error = error;
            return false;
        }
        overlapped.transfer =
            std::make_unique<CFdTransfer>(*m_channel, true, const_cast<BYTE*>(buffer), count, &m_eof);
        overlapped.error = ERROR_IO_PENDING;
        return false;
    }

    bool IsPeerClosed() override
    {
        short revents = 0;
        return m_channel->Poll(POLLRDHUP, 0, &revents) > 0 && (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    void SetWriteOnly() override { m_channel->SetWriteOnly(); }

    EndOfStream Shutdown(DWORD idleMs) override { return m_channel->Shutdown(idleMs); }

    void SetEndProgress(ZRUtils::IProgress* progress) override { m_channel->SetEndProgress(progress); }

    bool Cut() override { return m_channel->Cut(); }

    bool IsUnused() const override { return !m_used.load(std::memory_order_relaxed); }

    ULONG ReadArrived(BYTE* buffer, ULONG size) override
    {
        if (m_eof || size == 0) return 0;
        bool again = false;
        DWORD error = ERROR_SUCCESS;
        const long n = m_channel->Move(false, buffer, size, &again, &error);
        if (n == 0) m_eof = true;
        return n > 0 ? static_cast<ULONG>(n) : 0;
    }

private:
    std::unique_ptr<CChannel> m_channel;
    bool m_eof = false;
    std::atomic<bool> m_used{false};  // reads and writes may run on two threads
};

}  // namespace

std::unique_ptr<IIOHandle> MakeFdIOHandle(ZRWinApi::CUniqueFd fd)
{
    return std::make_unique<CFdIOHandle>(std::make_unique<CDeviceChannel>(std::move(fd)));
}

std::unique_ptr<IIOHandle> MakeSocketIOHandle(ZRWinApi::CUniqueSocket socket)
{
    return std::make_unique<CFdIOHandle>(std::make_unique<CSocketChannel>(std::move(socket)));
}

}  // namespace ZRIOStack
