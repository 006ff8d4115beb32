/*
 * Keeps the process-wide table that maps handle values to shared kernel objects, the lock that
 * guards wait state, and the waiter-list operations. Inserting, looking up and removing a handle
 * each take the table lock. The waiter operations expect the caller to hold StateLock().
 */
#include "winapi/kernel/KernelObject.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace ZRWinApi::Kernel {
namespace {

// Never destroyed: threads may still wait or exit while statics go away.
std::mutex& TableLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

struct CHandleTable {
    std::unordered_map<std::uintptr_t, ObjectPtr> objects;
    // Handle values start at 0x1000, so a handle is never null.
    std::uintptr_t next = 0x1000;
};

CHandleTable& Table()
{
    static auto* table = new CHandleTable;
    return *table;
}

}  // namespace

std::mutex& StateLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

void CKernelObject::RemoveWaiter(CWaiter* waiter)
{
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
}

void CKernelObject::NotifyWaiters()
{
    // One notify_one per waiter, since each CWaiter stands for one waiting thread.
    for (CWaiter* waiter : m_waiters) waiter->wake.notify_one();
}

HANDLE InsertHandle(ObjectPtr object)
{
    std::lock_guard<std::mutex> guard(TableLock());
    CHandleTable& table = Table();
    // Values are multiples of 4 like Windows handles; skip any still in use
    // after the counter wraps.
    std::uintptr_t value;
    do {
        value = table.next;
        table.next += 4;
        // Handles go out as 0x1000, 0x1004, 0x1008 and so on. Once the counter reaches 1<<30 it
        // restarts at 0x1000, and the loop skips values still in the table.
        if (table.next >= (std::uintptr_t{1} << 30)) table.next = 0x1000;
    } while (table.objects.count(value) != 0);
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

ObjectPtr LookupHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> guard(TableLock());
    auto found = Table().objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // Answers a new shared reference, so the object stays alive while the caller uses it, even if
    // the handle is closed meanwhile.
    return found == Table().objects.end() ? nullptr : found->second;
}

ObjectPtr RemoveHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> guard(TableLock());
    auto found = Table().objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == Table().objects.end()) return nullptr;
    // Moved out so that the last reference is dropped by the caller after the table lock is
    // released, not under it.
    ObjectPtr object = std::move(found->second);
    Table().objects.erase(found);
    return object;
}

}  // namespace ZRWinApi::Kernel
