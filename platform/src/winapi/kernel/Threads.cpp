// Threads as waitable handles, and thread and process identities.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/kernel/OwnedMutexes.h"
#include "winapi/kernel/StackPages.h"
#include "winapi/kernel/SyncObjects.h"
#include "winapi/kernel/ThreadState.h"

namespace ZRWinApi {

using namespace Kernel;

namespace {

// The stack of a thread started without a size. The program's threads use
// well under 32 KiB; the C library's default (8 MiB) would also keep freed
// stacks out of its stack cache, so every short-lived thread of a query or an
// update round mapped and unmapped a new one.
constexpr SIZE_T kDefaultStackSize = 256 * 1024;

struct CThreadStart {
    std::shared_ptr<CThreadObject> thread;
    DWORD (*start)(LPVOID) = nullptr;
    unsigned (*crtStart)(void*) = nullptr;
    void* argument = nullptr;
    std::promise<DWORD> threadId;
};

// Ends the thread object also when the thread is unwound by pthread_exit:
// first its mutexes are abandoned, then waiters on the handle are woken.
struct CThreadFinisher {
    std::shared_ptr<CThreadObject> thread;
    DWORD exitCode = 0;

    ~CThreadFinisher()
    {
        AbandonOwnedMutexes();
        std::lock_guard<std::mutex> guard(StateLock());
        thread->Finish(exitCode);
    }
};

// Runs one start on the calling thread and ends its thread object.
void RunStart(std::unique_ptr<CThreadStart> start)
{
    CThreadFinisher finisher{std::move(start->thread)};
    start->threadId.set_value(GetCurrentThreadId());
    finisher.exitCode = start->start ? start->start(start->argument) : start->crtStart(start->argument);
}

// A thread whose start has returned waits a moment for the next start before
// it ends. Queries and updates start a thread per printer; making and ending
// them took about a sixth of a 200-printer query round's processor time
// (kernel stacks, stack mappings, the C library's per-thread caches), and a
// round that follows soon runs on the threads that are already there. Only
// threads of the default stack size are kept, at most 256 at once: with a
// thousand kept, an update of a thousand printers peaked about 3 MiB higher.
class CIdleThreads {
public:
    static CIdleThreads& Instance()
    {
        static auto* idle = new CIdleThreads;  // never destroyed: threads may outlive exit
        return *idle;
    }

    // Gives `start` to a waiting thread; false (start untouched) when none waits.
    bool Hand(std::unique_ptr<CThreadStart>& start)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_waiting <= m_starts.size()) return false;
            m_starts.push_back(std::move(start));
        }
        m_wake.notify_one();
        return true;
    }

    // The next start for the calling thread, or null when none came in time.
    std::unique_ptr<CThreadStart> Next()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_waiting >= kMostWaiting) return nullptr;
        ++m_waiting;
        const bool handed = m_wake.wait_for(guard, kIdleLifetime, [this] { return !m_starts.empty(); });
        --m_waiting;
        if (!handed) return nullptr;
        std::unique_ptr<CThreadStart> start = std::move(m_starts.front());
        m_starts.pop_front();
        return start;
    }

private:
    static constexpr std::chrono::seconds kIdleLifetime{2};
    static constexpr size_t kMostWaiting = 256;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<CThreadStart>> m_starts;
    size_t m_waiting = 0;
};

std::vector<ThreadStateReset>& ThreadStateResets()
{
    static auto* resets = new std::vector<ThreadStateReset>;
    return *resets;
}

void* ThreadMain(void* argument)
{
    RunStart(std::unique_ptr<CThreadStart>(static_cast<CThreadStart*>(argument)));
    return nullptr;
}

void* ReusedThreadMain(void* argument)
{
    std::unique_ptr<CThreadStart> start(static_cast<CThreadStart*>(argument));
    do {
        RunStart(std::move(start));
        ResetThreadState();
        SetLastError(ERROR_SUCCESS);
        // As a thread that ends would: the pages its start touched go back.
        ReleaseStackBelowFrame();
        start = CIdleThreads::Instance().Next();
    } while (start);
    return nullptr;
}

HANDLE Started(std::shared_ptr<CThreadObject> thread, std::future<DWORD>& id, DWORD* threadId)
{
    // Only a caller that asks for the id waits for the thread to report it.
    if (threadId) *threadId = id.get();
    HANDLE handle = InsertHandle(std::move(thread));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE StartThread(SIZE_T stackSize, std::unique_ptr<CThreadStart> start, DWORD creationFlags, DWORD* threadId)
{
    if (creationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto thread = std::make_shared<CThreadObject>();
    start->thread = thread;
    std::future<DWORD> id = start->threadId.get_future();
    const bool reusable = stackSize == 0;
    if (reusable && CIdleThreads::Instance().Hand(start)) return Started(std::move(thread), id, threadId);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const SIZE_T minimum = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
    const SIZE_T size = stackSize > 0 ? stackSize : kDefaultStackSize;
    pthread_attr_setstacksize(&attributes, size < minimum ? minimum : size);
    pthread_t native;
    const int error = pthread_create(&native, &attributes, reusable ? ReusedThreadMain : ThreadMain, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return nullptr;
    }
    start.release();  // owned by the thread now
    return Started(std::move(thread), id, threadId);
}

}  // namespace

namespace Kernel {

bool AddThreadStateReset(ThreadStateReset reset)
{
    ThreadStateResets().push_back(reset);
    return true;
}

void ResetThreadState()
{
    for (ThreadStateReset reset : ThreadStateResets()) reset();
}

}  // namespace Kernel

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto data = std::make_unique<CThreadStart>();
    data->start = start;
    data->argument = parameter;
    return StartThread(stackSize, std::move(data), creationFlags, threadId);
}

std::uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* argument, unsigned initFlag,
                              unsigned* threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto data = std::make_unique<CThreadStart>();
    data->crtStart = start;
    data->argument = argument;
    DWORD id = 0;
    HANDLE handle = StartThread(stackSize, std::move(data), initFlag, &id);
    if (threadId) *threadId = id;
    return reinterpret_cast<std::uintptr_t>(handle);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode)
{
    auto thread = LookupAs<CThreadObject>(handle, CKernelObject::Kind::Thread);
    if (!thread) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(StateLock());
    *exitCode = thread->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

}  // namespace ZRWinApi
