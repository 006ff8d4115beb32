// The waitable objects of the kernel-object layer. All members are guarded
// by StateLock() (see KernelObject.h).
#pragma once

#include <memory>

#include "winapi/kernel/KernelObject.h"
#include "winapi/kernel/NamedObjects.h"

namespace ZRWinApi::Kernel {

class CEvent : public CKernelObject {
public:
    CEvent(bool manualReset, bool signalled, std::unique_ptr<CNamePresence> presence = nullptr)
        : CKernelObject(Kind::Event),
          m_manualReset(manualReset),
          m_signalled(signalled),
          m_presence(std::move(presence))
    {
    }

    bool IsSignalled(DWORD) override { return m_signalled; }
    bool Acquire(DWORD) override
    {
        if (!m_manualReset) m_signalled = false;
        return false;
    }
    void Set()
    {
        m_signalled = true;
        NotifyWaiters();
    }
    void Reset() { m_signalled = false; }

private:
    const bool m_manualReset;
    bool m_signalled;
    std::unique_ptr<CNamePresence> m_presence;
};

class CSemaphore : public CKernelObject {
public:
    CSemaphore(LONG count, LONG maximum) : CKernelObject(Kind::Semaphore), m_count(count), m_maximum(maximum) {}

    bool IsSignalled(DWORD) override { return m_count > 0; }
    bool Acquire(DWORD) override
    {
        --m_count;
        return false;
    }
    // False (ERROR_TOO_MANY_POSTS) when the count would pass the maximum.
    bool Release(LONG count, LONG* previous);

private:
    LONG m_count;
    const LONG m_maximum;
};

// Recursive mutex owned by a thread. When the owner ends without releasing
// it, the next wait that takes it answers WAIT_ABANDONED.
class CMutex : public CKernelObject, public std::enable_shared_from_this<CMutex> {
public:
    CMutex() : CKernelObject(Kind::Mutex) {}

    bool IsSignalled(DWORD tid) override { return m_owner == 0 || m_owner == tid; }
    bool Acquire(DWORD tid) override;
    // False (ERROR_NOT_OWNER) when `tid` does not own it.
    bool Release(DWORD tid);
    // The owner thread `tid` ended while owning the mutex.
    void Abandon(DWORD tid);

protected:
    // Taking and giving up ownership; the named mutex extends them to the
    // machine-wide lock. TakeOwnership answers whether it was abandoned.
    virtual bool TakeOwnership();
    virtual void GiveUpOwnership(bool abandoned);

    DWORD m_owner = 0;
    unsigned m_recursion = 0;
    bool m_abandoned = false;
};

// A mutex shared with other processes: owning it is holding an exclusive
// flock on "<name>.mutex", whose first byte records whether an owner holds
// it ('1') or gave it up ('0'); an owner that dies leaves '1', so the next
// owner learns that the mutex was abandoned.
class CNamedMutex : public CMutex {
public:
    CNamedMutex(std::unique_ptr<CNamePresence> presence, int ownerFd)
        : m_presence(std::move(presence)), m_ownerFd(ownerFd)
    {
    }
    ~CNamedMutex() override;

    bool IsSignalled(DWORD tid) override;
    void CancelProbe() override;
    bool NeedsPolling() const override { return true; }

protected:
    bool TakeOwnership() override;
    void GiveUpOwnership(bool abandoned) override;

private:
    std::unique_ptr<CNamePresence> m_presence;
    int m_ownerFd;
    bool m_fileLocked = false;
};

// A thread as a waitable object: signalled once it has ended.
class CThreadObject : public CKernelObject {
public:
    CThreadObject() : CKernelObject(Kind::Thread) {}

    bool IsSignalled(DWORD) override { return m_finished; }
    bool Acquire(DWORD) override { return false; }
    void Finish(DWORD exitCode)
    {
        m_exitCode = exitCode;
        m_finished = true;
        NotifyWaiters();
    }
    DWORD ExitCode() const { return m_finished ? m_exitCode : STILL_ACTIVE; }

private:
    bool m_finished = false;
    DWORD m_exitCode = 0;
};

}  // namespace ZRWinApi::Kernel
