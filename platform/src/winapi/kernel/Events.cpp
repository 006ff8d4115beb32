// Events (manual and auto reset, optionally named) and semaphores.
#include "platform/winapi/KernelObjects.h"
#include "winapi/kernel/SyncObjects.h"

namespace ZRWinApi::Kernel {

// Called with StateLock held (see ReleaseSemaphore). On any failure the count and *previous stay
// unchanged. Example: maximum 5, count 4, release 2: 2 > 5 - 4 gives ERROR_TOO_MANY_POSTS.
bool CSemaphore::Release(LONG count, LONG* previous)
{
    if (count <= 0) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Comparing against the room left avoids computing m_count + count, which could overflow LONG.
    if (count > m_maximum - m_count) {
        ZRWinApi::SetLastError(ERROR_TOO_MANY_POSTS);
        return false;
    }
    if (previous) *previous = m_count;
    m_count += count;
    NotifyWaiters();
    return true;
}

}  // namespace ZRWinApi::Kernel

namespace ZRWinApi {

using namespace Kernel;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    ObjectPtr object;
    bool existed = false;
    // Only a non-empty name goes through the shared name lookup; an empty name makes a private
    // event.
    if (name && name[0] != L'\0') {
        const NameLookup found = ResolveNamedObject(
            {name, CKernelObject::Kind::Event, true},
            [&](std::unique_ptr<CNamePresence> presence, bool) -> ObjectPtr {
                return std::make_shared<CEvent>(manualReset != FALSE, initialState != FALSE, std::move(presence));
            },
            object);
        // No handle is made when the lookup gives no object, and the last error is not set here.
        if (!object) return nullptr;
        // Any result other than Created means the name already existed, which the caller learns
        // through ERROR_ALREADY_EXISTS.
        existed = found != NameLookup::Created;
    } else {
        object = std::make_shared<CEvent>(manualReset != FALSE, initialState != FALSE);
    }
    HANDLE handle = InsertHandle(object);
    // Set on success too, so a stale error from earlier calls is cleared.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    if (!name || name[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ObjectPtr object;
    // The state of another process's event is not shared, so only this
    // process's events can be opened.
    const NameLookup found = ResolveNamedObject(
        {name, CKernelObject::Kind::Event, false},
        [](std::unique_ptr<CNamePresence>, bool) -> ObjectPtr {
            ZRWinApi::SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        },
        object);
    // A name found in another process, or not found at all, gives null.
    if (found != NameLookup::InThisProcess || !object) return nullptr;
    HANDLE handle = InsertHandle(object);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL SetEvent(HANDLE handle)
{
    auto event = LookupAs<CEvent>(handle, CKernelObject::Kind::Event);
    if (!event) return FALSE;
    // The event's state changes only under StateLock, the lock that Release also runs under.
    std::lock_guard<std::mutex> guard(StateLock());
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto event = LookupAs<CEvent>(handle, CKernelObject::Kind::Event);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> guard(StateLock());
    event->Reset();
    return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    // Requires 0 <= initial <= maximum and maximum > 0, otherwise no handle is made.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Named semaphores are used by nobody; refuse rather than pretend.
    if (name && name[0] != L'\0') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    HANDLE handle = InsertHandle(std::make_shared<CSemaphore>(initialCount, maximumCount));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount)
{
    auto semaphore = LookupAs<CSemaphore>(handle, CKernelObject::Kind::Semaphore);
    if (!semaphore) return FALSE;
    std::lock_guard<std::mutex> guard(StateLock());
    // Any Release error is left in the last-error value it set.
    return semaphore->Release(releaseCount, previousCount) ? TRUE : FALSE;
}

}  // namespace ZRWinApi
