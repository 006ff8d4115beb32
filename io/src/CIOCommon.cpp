#include "CIOCommon.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "IOLog.h"
#include "platform/utils/TickCountHelper.h"
#include "platform/winapi/IKernelApi.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::IOCommonLogModule)

using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;

namespace ZRIOStack {

namespace {
constexpr DWORD LOG_DATA = 0x17;

// Whether a data dump would be written now, its level included: nothing is
// held or masked for a dump that is not.
bool DumpWanted()
{
    return zrLogModule_()->WouldWrite(&zrLogSourceFile_, LOG_DATA);
}
}  // namespace

CIOCommon::CIOCommon(ULONG openTimeout, ULONG readTimeout, ULONG writeTimeout)
    : m_openTimeout(openTimeout),
      m_readTimeout(readTimeout),
      m_writeTimeout(writeTimeout),
      m_dumps(DumpWanted, [](const std::string& text) { ZR_LOG_NOSCOPE(LOG_DATA, L"\r\n%S", text.c_str()); })
{
}

CIOCommon::~CIOCommon()
{
    if (m_hErrorEvent != INVALID_HANDLE_VALUE && m_hErrorEvent != nullptr)
        ZRWinApi::g_pKernelApi->CloseHandle(m_hErrorEvent);
}

void CIOCommon::LockRead()
{
    m_readLock.lock();
}
void CIOCommon::UnlockRead()
{
    m_readLock.unlock();
}
void CIOCommon::LockWrite()
{
    m_writeLock.lock();
}
void CIOCommon::UnlockWrite()
{
    m_writeLock.unlock();
}

ULONG CIOCommon::GetOpenTimeout()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::GetOpenTimeout");
    return m_openTimeout;
}
void CIOCommon::SetOpenTimeout(ULONG ms)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::SetOpenTimeout");
    m_openTimeout = ms;
}
ULONG CIOCommon::GetReadTimeout()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::GetReadTimeout");
    return m_readTimeout;
}
void CIOCommon::SetReadTimeout(ULONG ms)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::SetReadTimeout");
    m_readTimeout = ms;
}
ULONG CIOCommon::GetWriteTimeout()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::GetWriteTimeout");
    return m_writeTimeout;
}
void CIOCommon::SetWriteTimeout(ULONG ms)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::SetWriteTimeout");
    m_writeTimeout = ms;
}
ULONG CIOCommon::GetReadWaitInterval()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::GetReadWaitInterval");
    return m_readWaitInterval;
}
void CIOCommon::SetReadWaitInterval(ULONG ms)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::SetReadWaitInterval");
    m_readWaitInterval = ms;
}
ULONG CIOCommon::GetWriteWaitInterval()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::GetWriteWaitInterval");
    return m_writeWaitInterval;
}
void CIOCommon::SetWriteWaitInterval(ULONG ms)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::SetWriteWaitInterval");
    m_writeWaitInterval = ms;
}

HRESULT CIOCommon::Abort()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::Abort");
    std::lock_guard<std::recursive_mutex> guard(m_openLock);
    if (HasHandle() && !m_hIO->Cut()) ZR_LOG(LOG_ERROR, L"The channel could not be cut; it is closed all the same");
    // A cut channel carries nothing more, whoever else had a session on it.
    m_sessionCount = HasHandle() ? 1 : 0;
    return zrLog.SetResult(Close());
}

void CIOCommon::SetWriteOnly()
{
    std::lock_guard<std::recursive_mutex> guard(m_openLock);
    m_writeOnly = true;
    if (HasHandle()) m_hIO->SetWriteOnly();
}

HRESULT CIOCommon::MapDeviceManagerError(HRESULT result)
{
    if (result == S_OK) return S_OK;
    using namespace ZRResult::DeviceManager;
    if (result == DMError_FilteredOut || result == DMError_AccessDenied || result == DMError_NotPresent ||
        result == DMError_NotFound)
        return IOError_DeviceNotAvailable;
    if (result == Error_Cancelled) return IOError_Cancelled;
    return IOError_Fail;
}

bool CIOCommon::WriteImpl(const BYTE* buffer, ULONG count, ULONG* transferred, IOOverlapped& overlapped)
{
    return m_hIO->StartWrite(buffer, count, transferred, overlapped);
}

bool CIOCommon::ReadImpl(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped)
{
    return m_hIO->StartRead(buffer, size, transferred, overlapped);
}

void CIOCommon::SignalErrorEvent()
{
    if (m_hErrorEvent != INVALID_HANDLE_VALUE && m_hErrorEvent != nullptr)
        ZRWinApi::g_pKernelApi->SetEvent(m_hErrorEvent);
}

bool CIOCommon::DropStaleBytes(bool lastAnswerWhole)
{
    if (!HasHandle() || (!lastAnswerWhole && !m_hIO->IsUnused())) return false;
    // Small: there is seldom anything to discard, and a larger block would
    // stay resident in the stack of every thread that ever asked.
    BYTE block[512];
    while (m_hIO->ReadArrived(block, sizeof block) > 0) {
    }
    return true;
}

HRESULT CIOCommon::WaitPending(ZRLogging::CLogFunction& zrLog, IOOverlapped& overlapped, ULONG* moved,
                               ZRUtils::CTickCountHelper& timer, ZRUtils::CProgressAggregator& aggregator,
                               const PendingWait& how)
{
    HRESULT hr = S_OK;
    bool completed = false;
    do {
        DWORD slice = std::max<DWORD>(std::min<DWORD>(how.interval, timer.GetTimeLeft()), how.minSlice);
        DWORD wait = overlapped.transfer->Wait(slice);
        if (wait == WAIT_OBJECT_0) {
            completed = true;
            DWORD error = 0;
            if (overlapped.transfer->GetResult(moved, &error)) {
                ZR_LOG(LOG_DEBUG, how.doneText, *moved);
            } else {
                ZR_LOG(how.failFlags, how.failText, error);
                hr = IOError_Fail;
                SignalErrorEvent();
            }
        } else if (wait != WAIT_TIMEOUT) {
            ZR_LOG(LOG_DEBUG, L"WaitForSingleObject failed with %d", wait);
            hr = IOError_Fail;
        }
        if (!aggregator.Update(0)) hr = IOError_Cancelled;
    } while (!timer.IsPeriodElapsed() && hr == S_OK && !completed);

    if (!completed) {
        if (how.settleBeforeCancel) ZRWinApi::g_pKernelApi->Sleep(how.settleBeforeCancel);
        DWORD error = 0;
        if (!overlapped.transfer->Cancel(&error)) {
            ZR_LOG(LOG_ERROR, L"CancelIO failed with error (%d)", error);
        } else if (overlapped.transfer->GetResult(moved, &error)) {
            ZR_LOG(LOG_DEBUG, how.doneText, *moved);
            // Completed while being cancelled: a success when it moved
            // enough; otherwise the cancel or deadline stands.
            if (*moved >= how.lateEnough) hr = S_OK;
        } else if (error != ERROR_OPERATION_ABORTED) {
            ZR_LOG(LOG_ERROR, L"GetOverlappedResult returned (%d)", error);
        }
    }
    return hr;
}

HRESULT CIOCommon::StartTransfer(ZRLogging::CLogFunction& zrLog, const BYTE* buffer, ULONG* moved,
                                 const wchar_t* invalidText)
{
    if (!buffer || !moved) {
        ZR_LOG(LOG_ERROR, invalidText, buffer != nullptr, moved != nullptr);
        return IOError_Fail;
    }
    *moved = 0;
    if (!HasHandle()) {
        ZR_LOG(LOG_ERROR, L"m_hIO == INVALID_HANDLE_VALUE, returning IOError_Fail");
        return IOError_Fail;
    }
    return S_OK;
}

HRESULT CIOCommon::Attempt(ZRLogging::CLogFunction& zrLog, bool write, BYTE* buffer, ULONG count, ULONG* moved,
                           std::optional<ZRUtils::CTickCountHelper>& timer, ULONG timeout,
                           ZRUtils::CProgressAggregator& aggregator, const PendingWait& how)
{
    IOOverlapped overlapped;
    if (write ? WriteImpl(buffer, count, moved, overlapped) : ReadImpl(buffer, count, moved, overlapped)) {
        ZR_LOG(LOG_DEBUG, how.startText, *moved);
        return S_OK;
    }
    if (overlapped.error == ERROR_IO_PENDING) {
        if (!timer) timer.emplace(timeout);
        return WaitPending(zrLog, overlapped, moved, *timer, aggregator, how);
    }
    ZR_LOG(how.failFlags, how.failText, overlapped.error);
    SignalErrorEvent();
    return IOError_Fail;
}

// How a read and a write wait for a pending transfer; the interval is the
// channel's, and Write sets lateEnough per attempt.
// - minSlice: at the deadline a read still waits a short slice, as a reply
//   on its way is worth more than the time-out; a write's last slice may be
//   empty: the deadline is the caller's.
// - settleBeforeCancel: before a read is cancelled the device gets a moment
//   to finish the packet it is sending, which a cancel would otherwise tear;
//   a write is cancelled at once and what went is counted.
// - lateEnough: any completion during a read's cancel is its result.
// - failFlags: a failed read has no other report, so it is an error in the
//   trace; a failed write is reported by its caller and kept at debug.
const CIOCommon::PendingWait CIOCommon::s_readWait{0,
                                                   10,
                                                   100,
                                                   0,
                                                   LOG_ERROR,
                                                   L"ReadFile (immediate) succeeded, *pulBytesRead = %d",
                                                   L"ReadFile (overlapped) succeeded, *pulBytesRead = %d",
                                                   L"ReadFile failed with %d"};
const CIOCommon::PendingWait CIOCommon::s_writeWait{0,
                                                    0,
                                                    0,
                                                    0,
                                                    LOG_DEBUG,
                                                    L"WriteFile succeeded, pulBytesWritten = %d",
                                                    L"WriteFile succeeded, pulBytesWritten = %d",
                                                    L"WriteFile failed with %d"};

HRESULT CIOCommon::Read(BYTE* pBuffer, ULONG ulBufferSize, ULONG* pulBytesRead, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE_PARAMS(L"ZRIOStack::CIOCommon::Read", L"ulBufferSize=%lu", ulBufferSize);
    ZRUtils::CProgressAggregator aggregator(progress, 1);
    HRESULT hr = StartTransfer(zrLog, pBuffer, pulBytesRead, L"Invalid argument, pBuffer = %d, pulBytesRead = %d");
    if (FAILED(hr)) return zrLog.SetResult(hr);

    PendingWait how = s_readWait;
    how.interval = m_readWaitInterval;
    std::optional<ZRUtils::CTickCountHelper> timer(m_readTimeout);
    do {
        hr = Attempt(zrLog, false, pBuffer, ulBufferSize, pulBytesRead, timer, m_readTimeout, aggregator, how);
    } while (!timer->IsPeriodElapsed() && hr == S_OK && *pulBytesRead == 0);

    if (timer->IsPeriodElapsed() && *pulBytesRead == 0) hr = IOError_Timeout;
    DumpBytes(pBuffer, *pulBytesRead, false);
    return zrLog.SetResult(hr);
}

HRESULT CIOCommon::Write(const BYTE* pBuffer, ULONG ulCount, ULONG* pulBytesWritten, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOCommon::Write");
    ZRUtils::CProgressAggregator aggregator(progress, 1);
    HRESULT hr =
        StartTransfer(zrLog, pBuffer, pulBytesWritten, L"Invalid argument, pBuffer = %d, pulBytesWritten = %d");
    if (FAILED(hr)) return zrLog.SetResult(hr);
    if (!aggregator.Update(0)) {
        ZR_LOG(ZRLogging::LogInfo(0), L"Operation was aborted before CIOCommon::Write");
        return zrLog.SetResult(IOError_Cancelled);
    }

    // A write ends when every byte is sent (as an overlapped write on a
    // socket does), or with the time-out or cancel code and the count of
    // what did go: a caller must never take a partial send for the whole.
    PendingWait how = s_writeWait;
    how.interval = m_writeWaitInterval;
    // The time-out runs from the first wait: the sends before it took no
    // time worth counting, and a write that goes at once reads no clock.
    // Before any wait only a time-out of 0 has passed.
    std::optional<ZRUtils::CTickCountHelper> timer;
    const auto elapsed = [&] { return timer ? timer->IsPeriodElapsed() : m_writeTimeout == 0; };
    while (hr == S_OK && *pulBytesWritten < ulCount) {
        BYTE* rest = const_cast<BYTE*>(pBuffer) + *pulBytesWritten;
        const ULONG restCount = ulCount - *pulBytesWritten;
        ULONG moved = 0;
        // Only the whole rest makes a completion during the cancel a success.
        how.lateEnough = restCount;
        hr = Attempt(zrLog, true, rest, restCount, &moved, timer, m_writeTimeout, aggregator, how);
        *pulBytesWritten += std::min(moved, restCount);
        if (hr == S_OK && *pulBytesWritten < ulCount && elapsed()) hr = IOError_Timeout;
    }

    if (*pulBytesWritten == 0 && ulCount > 0 && elapsed()) hr = IOError_Timeout;
    DumpBytes(pBuffer, *pulBytesWritten, true);
    return zrLog.SetResult(hr);
}

}  // namespace ZRIOStack
