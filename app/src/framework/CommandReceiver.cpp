/*
 * Implements the command queue with a counting semaphore and an auto-reset stop event, both
 * guarded with the deque by m_queueLock. Queue pushes a command and releases the semaphore once.
 * WaitAndProcess, serialised by m_processLock, waits on both handles at once. It then either
 * discards the whole queue or pops one command, runs it inside a spooler-operation scope and
 * returns it to its invoker. The threaded receiver owns a thread that repeats WaitAndProcess until
 * a stop, with COM initialised apartment-threaded for that thread's life.
 */
#include "framework/CommandReceiver.h"

#include "AppLog.h"
#include "platform/utils/Exceptions.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"

ZR_LOG_SOURCE_FILE(ZRBusinessLogic::BusinessLogicLogModule)

namespace ZRBusinessLogic {

namespace {
constexpr int kCancelled = 1223;  // ERROR_CANCELLED
// 0xFFFFFFFF held as an int (-1); answered when the wait returns neither handle's index.
constexpr int kWaitFailed = static_cast<int>(0xFFFFFFFFu);
}  // namespace

CCommandReceiver::~CCommandReceiver()
{
    CloseHandles();
    // Commands queued after the thread ended are freed with the receiver;
    // their invoker may be gone already, so they are deleted directly.
    for (CCommand* command : m_queue) delete command;
    m_queue.clear();
}

int CCommandReceiver::Queue(CCommand* command)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back(command);
    // Before Initialize or after CloseHandles the semaphore is null, so the command is only stored
    // and no waiter wakes; otherwise there is one release per pushed command.
    if (m_semaphore.Get() != nullptr) ZRWinApi::ReleaseSemaphore(m_semaphore.Get(), 1, nullptr);
    return 0;
}

size_t CCommandReceiver::QueuedCount()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_queue.size();
}

HANDLE CCommandReceiver::StopEvent()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_stopEvent.Get();
}

int CCommandReceiver::WaitAndProcess()
{
    ZR_LOG_NOSCOPE(ZRLogging::LogInfo(16), L"crit=%p, thread id=0x%X", static_cast<void*>(&m_processLock),
                   ZRWinApi::GetCurrentThreadId());
    // Only one caller at a time waits and processes; a second caller blocks here until the first
    // has returned.
    std::lock_guard<std::mutex> process(m_processLock);

    HANDLE handles[2];
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // A null stop event beside a live semaphore means a stop was already handled, because the
        // stop branch below closes the event; every later call answers 1223 without waiting.
        if (m_stopEvent.Get() == nullptr && m_semaphore.Get() != nullptr) return kCancelled;
        // The handles are copied under the lock and waited on after it is released; index 0 is the
        // stop event, so WAIT_OBJECT_0 means stop and WAIT_OBJECT_0 + 1 a queued command.
        handles[0] = m_stopEvent.Get();
        handles[1] = m_semaphore.Get();
    }
    // Nothing on Linux posts window messages to this thread, so a plain wait
    // serves where the message-aware wait would.
    const DWORD wait = ZRWinApi::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (wait == WAIT_OBJECT_0) {
        std::deque<CCommand*> discarded;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            // The queue is swapped out under the lock so that the invokers' Delete runs without
            // holding it. Closing the stop event leaves the receiver stopped until Initialize
            // creates new handles.
            discarded.swap(m_queue);
            m_stopEvent.Reset();
        }
        for (CCommand* command : discarded) {
            // Discarded commands are never executed; each one that has an invoker goes to its
            // Delete.
            if (command != nullptr && command->GetInvoker() != nullptr) command->GetInvoker()->Delete(command);
        }
        return kCancelled;
    }
    if (wait == WAIT_OBJECT_0 + 1) {
        CCommand* command = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (!m_queue.empty()) {
                command = m_queue.front();
                m_queue.pop_front();
            }
        }
        // A semaphore count without a queued command answers 1; both thread loops then simply wait
        // again.
        if (command == nullptr) return 1;
        {
            // A command is one operation to the administrator, from the
            // button to its result: a lock of the spooler's records found
            // held is waited for once in it, whatever devices it opens.
            const ZRWinApi::CSpoolerOperation operation;
            // Execute runs without m_queueLock, so it may Queue further commands without deadlock,
            // while m_processLock is still held.
            command->Execute();
        }
        // After execution the command goes back to its invoker; CCommandInvoker::Delete deletes
        // it.
        if (command->GetInvoker() != nullptr) command->GetInvoker()->Delete(command);
        return 0;
    }
    return kWaitFailed;
}

void CCommandReceiver::Stop()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Only signals; the thread inside WaitAndProcess does the discarding. When the event is null,
    // before Initialize or after a handled stop, Stop does nothing.
    if (m_stopEvent.Get() != nullptr) ZRWinApi::SetEvent(m_stopEvent.Get());
}

int CCommandReceiver::Initialize()
{
    ZR_LOG_SCOPE_INT(L"ZRBusinessLogic::CCommandReceiver::Initialize");
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Initial count 0 and maximum 0x7FFFFFFF: each queued command adds one.
    m_semaphore.Reset(ZRWinApi::CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr));
    if (m_semaphore.Get() == nullptr) {
        const int error = static_cast<int>(ZRWinApi::GetLastError());
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateSemaphore();");
        return zrLog.SetReturn(error);
    }
    // Auto-reset and unsignalled, so a single wait consumes a stop.
    m_stopEvent.Reset(ZRWinApi::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (m_stopEvent.Get() == nullptr) {
        const int error = static_cast<int>(ZRWinApi::GetLastError());
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateEvent()");
        // Rolls the semaphore back so a failed Initialize leaves neither handle; a semaphore alone
        // would make the receiver look already stopped.
        m_semaphore.Reset();
        return zrLog.SetReturn(error);
    }
    return zrLog.SetReturn(0);
}

void CCommandReceiver::CloseHandles()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_stopEvent.Reset();
    m_semaphore.Reset();
}

// ---- CThreadedCommandReceiver -------------------------------------------------

CThreadedCommandReceiver::~CThreadedCommandReceiver()
{
    // A running thread is stopped and joined so it cannot touch the receiver after destruction;
    // the base destructor then closes the handles and frees leftover commands.
    if (m_receiverThread.Get() != nullptr) {
        Stop();
        ZRWinApi::WaitForSingleObject(m_receiverThread.Get(), INFINITE);
        m_receiverThread.Reset();
    }
}

int CThreadedCommandReceiver::Initialize()
{
    ZR_LOG_SCOPE_INT(L"ZRBusinessLogic::CThreadedCommandReceiver::Initialize");
    const int r = CCommandReceiver::Initialize();
    if (r != 0) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"%s failed", L"CCommandReceiver::Initialize()");
        return zrLog.SetReturn(r);
    }
    // The thread may start running before m_receiverThread is set; the static stub receives the
    // receiver as its argument.
    const std::uintptr_t thread =
        ZRWinApi::g_pKernelApi->_beginthreadex(nullptr, 0, &TargetReceiverThreadStub, this, 0, nullptr);
    // The semaphore and stop event stay created; UnInitialize or the destructor closes them later.
    if (thread == 0) {
        const int error = static_cast<int>(ZRWinApi::GetLastError());
        ZR_LOG(ZRLogging::LOG_ERROR, L"_beginthreadex(...TargetReceiverThreadStub...);");
        return zrLog.SetReturn(error);
    }
    m_receiverThread.Reset(reinterpret_cast<HANDLE>(thread));
    return zrLog.SetReturn(0);
}

int CThreadedCommandReceiver::UnInitialize()
{
    // The thread watches the stop event, so it must be signalled before the join or the join could
    // wait forever.
    Stop();
    DWORD wait = 0;
    if (m_receiverThread.Get() != nullptr) {
        wait = ZRWinApi::WaitForSingleObject(m_receiverThread.Get(), INFINITE);
        m_receiverThread.Reset();
    }
    // Answers the join's wait result, which is 0 (WAIT_OBJECT_0) when there was no thread to join.
    CloseHandles();
    return static_cast<int>(wait);
}

int CThreadedCommandReceiver::TargetReceiverThread()
{
    int r = 0;
    do {
        // While paused the loop polls every 50 ms and never waits on the semaphore, so queued
        // commands accumulate.
        if (IsReceiverPaused()) {
            ZRWinApi::Sleep(50);
        } else {
            r = WaitAndProcess();
            // 1223 means WaitAndProcess handled a stop; the thread ends with 0.
            if (r == kCancelled) return 0;
        }
    } while (ZRWinApi::WaitForSingleObject(StopEvent(), 0) == WAIT_TIMEOUT);
    // r is the last WaitAndProcess answer: 0 after a command, 1 after an empty wake, still 0 if
    // only paused passes ran.
    return r == kCancelled ? 0 : r;
}

unsigned CThreadedCommandReceiver::TargetReceiverThreadStub(void* receiver)
{
    // Faults on this thread are translated for the thread's whole life.
    ZRUtils::CSeTranslatorScope translator;
    const HRESULT com = ZRWinApi::g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int r = static_cast<CThreadedCommandReceiver*>(receiver)->TargetReceiverThread();
    // COM is uninitialised only when its initialisation succeeded; the loop runs either way.
    if (SUCCEEDED(com)) ZRWinApi::g_pComApi->CoUninitialize();
    return static_cast<unsigned>(r);
}

}  // namespace ZRBusinessLogic
