// Threads as waitable handles, and thread and process identities.
#include <future>
#include <memory>

#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/kernel/OwnedMutexes.h"
#include "winapi/kernel/SyncObjects.h"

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

void* ThreadMain(void* argument)
{
    std::unique_ptr<CThreadStart> start(static_cast<CThreadStart*>(argument));
    CThreadFinisher finisher{std::move(start->thread)};
    start->threadId.set_value(GetCurrentThreadId());
    finisher.exitCode = start->start ? start->start(start->argument) : start->crtStart(start->argument);
    return nullptr;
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

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const SIZE_T minimum = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
    const SIZE_T size = stackSize > 0 ? stackSize : kDefaultStackSize;
    pthread_attr_setstacksize(&attributes, size < minimum ? minimum : size);
    pthread_t native;
    const int error = pthread_create(&native, &attributes, ThreadMain, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return nullptr;
    }
    start.release();  // owned by the thread now
    // Only a caller that asks for the id waits for the thread to report it.
    if (threadId) *threadId = id.get();
    HANDLE handle = InsertHandle(std::move(thread));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

}  // namespace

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
