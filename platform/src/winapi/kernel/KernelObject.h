// Internals of the kernel-object layer: the object base, the handle table
// and the one lock that guards every object's wait state.
//
// Locking: all wait state (signalled flags, counts, owners, waiter lists)
// is read and changed under StateLock() only. Objects are destroyed outside
// it (their destructors may take the named-object lock), so code that drops
// the last reference to an object must not hold StateLock().
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/WinTypes.h"

namespace ZRWinApi::Kernel {

std::mutex& StateLock();

// One waiting thread; objects notify it when their state changes.
struct CWaiter {
    std::condition_variable wake;
};

class CKernelObject {
public:
    enum class Kind { Event, Semaphore, Mutex, Thread, File };

    explicit CKernelObject(Kind kind) : m_kind(kind) {}
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;
    virtual ~CKernelObject() = default;

    Kind GetKind() const { return m_kind; }
    bool IsWaitable() const { return m_kind != Kind::File; }

    // Under StateLock(). Whether thread `tid` could take the object now.
    // Objects shared with other processes may lock something while probing;
    // CancelProbe undoes that when the wait does not take the object.
    virtual bool IsSignalled(DWORD tid) = 0;
    // Under StateLock(), after IsSignalled answered true: consume the
    // signal (auto-reset, count, ownership). True when the object was
    // abandoned (a mutex whose owner ended without releasing it).
    virtual bool Acquire(DWORD tid) = 0;
    virtual void CancelProbe() {}
    // Whether a wait must also poll (state kept outside this process).
    virtual bool NeedsPolling() const { return false; }

    // Under StateLock().
    void AddWaiter(CWaiter* waiter) { m_waiters.push_back(waiter); }
    void RemoveWaiter(CWaiter* waiter);
    void NotifyWaiters();

private:
    const Kind m_kind;
    std::vector<CWaiter*> m_waiters;
};

using ObjectPtr = std::shared_ptr<CKernelObject>;

// Handle table. Insert answers a new handle (never null nor
// INVALID_HANDLE_VALUE). Lookup answers null for an unknown handle.
HANDLE InsertHandle(ObjectPtr object);
ObjectPtr LookupHandle(HANDLE handle);
// Removes the handle; answers the object (to be released by the caller
// outside StateLock()) or null for an unknown handle.
ObjectPtr RemoveHandle(HANDLE handle);

// Looks the handle up and checks its kind; sets ERROR_INVALID_HANDLE and
// answers null when it is not an object of that kind.
template <typename T>
std::shared_ptr<T> LookupAs(HANDLE handle, CKernelObject::Kind kind);

}  // namespace ZRWinApi::Kernel

#include "winapi/kernel/KernelObject.inl"
