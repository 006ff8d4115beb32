// The common base of every connection: time-outs and wait intervals, the
// session count, the I/O handle, the error event, the three locks, and the
// read and write loops with deadlines, wait slices and cancellation.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "IOHandle.h"
#include "TraceMask.h"
#include "io/IDeviceConnection.h"
#include "io/IOErrors.h"
#include "platform/utils/TickCountHelper.h"

namespace ZRLogging {
class CLogFunction;
}
namespace ZRUtils {
class CProgressAggregator;
}  // namespace ZRUtils

namespace ZRIOStack {

class CIOCommon : public IDeviceConnection {
public:
    CIOCommon(ULONG openTimeout, ULONG readTimeout, ULONG writeTimeout);
    ~CIOCommon() override;
    CIOCommon(const CIOCommon&) = delete;
    CIOCommon& operator=(const CIOCommon&) = delete;

    void LockRead() override;
    void UnlockRead() override;
    void LockWrite() override;
    void UnlockWrite() override;
    HRESULT Read(BYTE* buffer, ULONG bufferSize, ULONG* bytesRead, ZRUtils::IProgress* progress) override;
    HRESULT Write(const BYTE* buffer, ULONG count, ULONG* bytesWritten, ZRUtils::IProgress* progress) override;
    DeviceConnectionType GetConnectionType() override { return DeviceConnectionType_None; }
    // Cuts the channel, then closes it through the subclass's Close.
    HRESULT Abort() override;
    void SetWriteOnly() override;
    void SetEndProgress(ZRUtils::IProgress* progress) override { m_endProgress = progress; }

    ULONG GetOpenTimeout() override;
    void SetOpenTimeout(ULONG ms) override;
    ULONG GetReadTimeout() override;
    void SetReadTimeout(ULONG ms) override;
    ULONG GetWriteTimeout() override;
    void SetWriteTimeout(ULONG ms) override;
    ULONG GetReadWaitInterval() override;
    void SetReadWaitInterval(ULONG ms) override;
    ULONG GetWriteWaitInterval() override;
    void SetWriteWaitInterval(ULONG ms) override;

    // Device-manager result -> I/O result.
    virtual HRESULT MapDeviceManagerError(HRESULT result);
    // One raw transfer on the I/O handle: true when it completed at once;
    // otherwise `overlapped.error` says ERROR_IO_PENDING or the failure.
    virtual bool WriteImpl(const BYTE* buffer, ULONG count, ULONG* transferred, IOOverlapped& overlapped);
    virtual bool ReadImpl(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped);

    // The HTTP client's drain: throws away what has already arrived, without
    // waiting, on a channel that has carried nothing yet or whose last
    // answer was read to its end.
    bool DropStaleBytes(bool lastAnswerWhole) override;
    // The HTTP client holds an answer's read dumps here.
    CAnswerDumps* AnswerDumps() override { return &m_dumps; }

protected:
    // How waiting for a pending read and a pending write differ (each field
    // is commented where Read and Write fill it in).
    struct PendingWait {
        DWORD interval;            // wait slice
        DWORD minSlice;            // floor of a slice, also at the deadline
        DWORD settleBeforeCancel;  // ms to wait before cancelling an unfinished transfer
        ULONG lateEnough;          // bytes that make a completion during the cancel a success
        DWORD failFlags;           // trace flags of a failed transfer
        const wchar_t* startText;  // trace text of a transfer done at once, with the count moved
        const wchar_t* doneText;   // trace text with the count moved
        const wchar_t* failText;   // trace text with the error
    };
    static const PendingWait s_readWait;
    static const PendingWait s_writeWait;
    // The checks a read and a write start with: `buffer` and `moved` given
    // (`invalidText` traces which is missing), `*moved` zeroed, a channel
    // open. S_OK or IOError_Fail.
    HRESULT StartTransfer(ZRLogging::CLogFunction& zrLog, const BYTE* buffer, ULONG* moved,
                          const wchar_t* invalidText);
    // One attempt of a transfer: WriteImpl (`write`) or ReadImpl runs it, a
    // pending one is waited for as WaitPending does, against `timer`, which
    // the first wait starts with `timeout` when it is empty. `*moved` gets
    // the count. S_OK, IOError_Fail or IOError_Cancelled.
    HRESULT Attempt(ZRLogging::CLogFunction& zrLog, bool write, BYTE* buffer, ULONG count, ULONG* moved,
                    std::optional<ZRUtils::CTickCountHelper>& timer, ULONG timeout,
                    ZRUtils::CProgressAggregator& aggregator, const PendingWait& how);
    // Waits in slices for a pending transfer until it completes, fails, the
    // deadline passes or `aggregator` cancels; an unfinished transfer is then
    // cancelled. `*moved` gets the count. S_OK, IOError_Fail or IOError_Cancelled.
    HRESULT WaitPending(ZRLogging::CLogFunction& zrLog, IOOverlapped& overlapped, ULONG* moved,
                        ZRUtils::CTickCountHelper& timer, ZRUtils::CProgressAggregator& aggregator,
                        const PendingWait& how);

    // Trace of the bytes moved (flags 0x17), secrets masked.
    void DumpBytes(const BYTE* bytes, ULONG count, bool written) { m_dumps.Dump(bytes, count, written); }
    bool HasHandle() const { return m_hIO != nullptr; }
    void SignalErrorEvent();

    ULONG m_openTimeout;
    ULONG m_readTimeout;
    ULONG m_writeTimeout;
    ULONG m_readWaitInterval = 1000;
    ULONG m_writeWaitInterval = 1000;
    LONG m_sessionCount = 0;
    bool m_writeOnly = false;                     // given to every channel opened
    ZRUtils::IProgress* m_endProgress = nullptr;  // given to the channel's end
    std::unique_ptr<IIOHandle> m_hIO;             // null: no open channel
    HANDLE m_hErrorEvent = INVALID_HANDLE_VALUE;  // created by the subclasses that use it
    std::recursive_mutex m_readLock;
    std::recursive_mutex m_writeLock;
    std::recursive_mutex m_openLock;  // guards the session count and the handle
    CAnswerDumps m_dumps;             // reads under the read lock, writes under the write lock
};

}  // namespace ZRIOStack
