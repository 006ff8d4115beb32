/*
 * Holds a critical section for the object's lifetime, entering it through the kernel API on
 * construction and leaving it on destruction.
 */
#include "platform/utils/CriticalSectionLock.h"

#include "platform/winapi/IKernelApi.h"

namespace ZRUtils {

CCriticalSectionLock::CCriticalSectionLock(CRITICAL_SECTION* section) : m_section(section)
{
    ZRWinApi::g_pKernelApi->EnterCriticalSection(m_section);
}

CCriticalSectionLock::~CCriticalSectionLock()
{
    ZRWinApi::g_pKernelApi->LeaveCriticalSection(m_section);
}

}  // namespace ZRUtils
