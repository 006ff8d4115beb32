#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {

// The lock is part of the structure, so initialising and deleting have
// nothing to do.
void InitializeCriticalSection(LPCRITICAL_SECTION) {}

void DeleteCriticalSection(LPCRITICAL_SECTION) {}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    section->lock.lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    section->lock.unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return section->lock.try_lock() ? TRUE : FALSE;
}

}  // namespace ZRWinApi
