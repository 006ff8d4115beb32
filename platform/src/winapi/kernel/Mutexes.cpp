// Mutexes: recursive, owned by a thread, abandoned when the owner ends;
// named ones are owned machine-wide through a lock file.
#include <cerrno>
#include <utility>
#include <vector>

#include <sys/file.h>
#include <unistd.h>

#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/kernel/OwnedMutexes.h"
#include "winapi/kernel/SyncObjects.h"

namespace ZRWinApi::Kernel {
namespace {

// The mutexes the current thread owns, abandoned when its start returns
// (Threads.cpp) and, for a thread not started by us, when the thread ends.
struct COwnedMutexes {
    std::vector<std::pair<CMutex*, std::weak_ptr<CMutex>>> mutexes;

    ~COwnedMutexes() { AbandonOwnedMutexes(); }
};

thread_local COwnedMutexes t_owned;

}  // namespace

void AbandonOwnedMutexes()
{
    const DWORD tid = ZRWinApi::GetCurrentThreadId();
    std::vector<std::shared_ptr<CMutex>> keep;  // released after the lock
    {
        std::lock_guard<std::mutex> guard(StateLock());
        auto owned = std::move(t_owned.mutexes);
        t_owned.mutexes.clear();
        for (auto& entry : owned) {
            if (auto mutex = entry.second.lock()) {
                mutex->Abandon(tid);
                keep.push_back(std::move(mutex));
            }
        }
    }
}

bool CMutex::Acquire(DWORD tid)
{
    if (m_owner == tid) {
        ++m_recursion;
        return false;
    }
    const bool abandoned = TakeOwnership();
    m_owner = tid;
    m_recursion = 1;
    t_owned.mutexes.emplace_back(this, weak_from_this());
    return abandoned;
}

bool CMutex::Release(DWORD tid)
{
    if (m_owner != tid || m_recursion == 0) {
        ZRWinApi::SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    if (--m_recursion == 0) {
        m_owner = 0;
        auto& owned = t_owned.mutexes;
        for (auto it = owned.begin(); it != owned.end(); ++it) {
            if (it->first == this) {
                owned.erase(it);
                break;
            }
        }
        GiveUpOwnership(false);
        NotifyWaiters();
    }
    return true;
}

void CMutex::Abandon(DWORD tid)
{
    if (m_owner != tid) return;
    m_owner = 0;
    m_recursion = 0;
    GiveUpOwnership(true);
    NotifyWaiters();
}

bool CMutex::TakeOwnership()
{
    const bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
}

void CMutex::GiveUpOwnership(bool abandoned)
{
    m_abandoned = abandoned;
}

CNamedMutex::~CNamedMutex()
{
    // Closing drops the flock; an owner's '1' stays, so the next owner in
    // any process sees the mutex as abandoned.
    if (m_ownerFd >= 0) ::close(m_ownerFd);
}

bool CNamedMutex::IsSignalled(DWORD tid)
{
    if (m_owner == tid) return true;
    if (m_owner != 0) return false;
    if (!m_fileLocked && FlockRetry(m_ownerFd, LOCK_EX | LOCK_NB) == 0) m_fileLocked = true;
    return m_fileLocked;
}

void CNamedMutex::CancelProbe()
{
    if (m_owner == 0 && m_fileLocked) {
        FlockRetry(m_ownerFd, LOCK_UN);
        m_fileLocked = false;
    }
}

bool CNamedMutex::TakeOwnership()
{
    char state = '0';
    const bool abandoned = ::pread(m_ownerFd, &state, 1, 0) == 1 && state == '1';
    const char held = '1';
    // Without the mark a dying owner would not be seen as abandoned; the
    // ownership itself (the flock) is still sound, so go on.
    (void)!::pwrite(m_ownerFd, &held, 1, 0);
    return abandoned;
}

void CNamedMutex::GiveUpOwnership(bool abandoned)
{
    if (!abandoned) {
        const char free = '0';
        (void)!::pwrite(m_ownerFd, &free, 1, 0);
    }
    FlockRetry(m_ownerFd, LOCK_UN);
    m_fileLocked = false;
}

}  // namespace ZRWinApi::Kernel

namespace ZRWinApi {

using namespace Kernel;

namespace {

ObjectPtr MakeNamedMutex(std::unique_ptr<CNamePresence> presence, bool existedElsewhere)
{
    const int ownerFd = OpenLockFile(presence->Name(), ".mutex");
    if (ownerFd < 0) return nullptr;
    if (!existedElsewhere) {
        // A new mutex: an owner mark left by a process that died while
        // nobody else had the mutex open belongs to the old object.
        const char free = '0';
        (void)!::pwrite(ownerFd, &free, 1, 0);
    }
    return std::make_shared<CNamedMutex>(std::move(presence), ownerFd);
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    ObjectPtr object;
    bool existed = false;
    if (name && name[0] != L'\0') {
        const NameLookup found = ResolveNamedObject({name, CKernelObject::Kind::Mutex, true}, MakeNamedMutex, object);
        if (!object) return nullptr;
        existed = found != NameLookup::Created;
    } else {
        object = std::make_shared<CMutex>();
    }
    // An existing mutex is opened as it is; only its creator may own it at once.
    if (initialOwner && !existed) {
        const DWORD tid = GetCurrentThreadId();
        std::lock_guard<std::mutex> guard(StateLock());
        if (object->IsSignalled(tid)) object->Acquire(tid);
    }
    HANDLE handle = InsertHandle(object);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    if (!name || name[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ObjectPtr object;
    ResolveNamedObject({name, CKernelObject::Kind::Mutex, false}, MakeNamedMutex, object);
    if (!object) return nullptr;
    HANDLE handle = InsertHandle(object);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE handle)
{
    auto mutex = LookupAs<CMutex>(handle, CKernelObject::Kind::Mutex);
    if (!mutex) return FALSE;
    bool released;
    {
        std::lock_guard<std::mutex> guard(StateLock());
        released = mutex->Release(GetCurrentThreadId());
    }
    return released ? TRUE : FALSE;
}

}  // namespace ZRWinApi
