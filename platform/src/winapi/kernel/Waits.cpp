// WaitForSingleObject / WaitForMultipleObjects over the object table.
//
// A waiter registers with every object it waits for and sleeps on its own
// condition variable under StateLock(); objects wake their waiters when
// their state changes. Objects whose state lives outside the process
// (named mutexes) are polled as well. There is no limit on the number of
// handles; with more than 64 the results WAIT_OBJECT_0 + i and
// WAIT_ABANDONED_0 + j share values (i >= 128 / j >= 64), as the caller
// who passes so many handles must know.
#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/winapi/KernelObjects.h"
#include "winapi/kernel/KernelObject.h"

namespace ZRWinApi {

using namespace Kernel;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Takes the objects when the wait is satisfied now and answers the wait
// result; WAIT_FAILED means "not yet".
DWORD TryTake(const std::vector<ObjectPtr>& objects, bool waitAll, DWORD tid)
{
    if (!waitAll) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->IsSignalled(tid)) {
                const bool abandoned = objects[i]->Acquire(tid);
                return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
            }
        }
        return WAIT_FAILED;
    }
    bool all = true;
    for (const auto& object : objects) {
        if (!object->IsSignalled(tid)) {
            all = false;
            break;
        }
    }
    if (!all) {
        for (const auto& object : objects) object->CancelProbe();
        return WAIT_FAILED;
    }
    DWORD result = WAIT_OBJECT_0;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->Acquire(tid) && result == WAIT_OBJECT_0) result = static_cast<DWORD>(WAIT_ABANDONED_0 + i);
    }
    return result;
}

DWORD WaitImpl(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds)
{
    if (count == 0 || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<ObjectPtr> objects;  // outlives the lock below
    objects.reserve(count);
    bool polling = false;
    for (DWORD i = 0; i < count; ++i) {
        ObjectPtr object = LookupHandle(handles[i]);
        if (!object || !object->IsWaitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        polling = polling || object->NeedsPolling();
        objects.push_back(std::move(object));
    }
    if (waitAll) {
        // Taking one object twice at once is ambiguous; Windows refuses it too.
        std::vector<CKernelObject*> raw;
        for (const auto& object : objects) raw.push_back(object.get());
        std::sort(raw.begin(), raw.end());
        if (std::adjacent_find(raw.begin(), raw.end()) != raw.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
    }

    const DWORD tid = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    CWaiter waiter;
    std::unique_lock<std::mutex> lock(StateLock());
    for (const auto& object : objects) object->AddWaiter(&waiter);
    DWORD result;
    for (;;) {
        result = TryTake(objects, waitAll, tid);
        if (result != WAIT_FAILED) break;
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        if (polling) {
            auto until = std::chrono::steady_clock::now() + kPollInterval;
            if (milliseconds != INFINITE) until = std::min(until, deadline);
            waiter.wake.wait_until(lock, until);
        } else if (milliseconds == INFINITE) {
            waiter.wake.wait(lock);
        } else {
            waiter.wake.wait_until(lock, deadline);
        }
    }
    for (const auto& object : objects) object->RemoveWaiter(&waiter);
    lock.unlock();
    return result;
}

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitImpl(1, &handle, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return WaitImpl(count, handles, waitAll != FALSE, milliseconds);
}

}  // namespace ZRWinApi
