#include "platform/utils/TickCountHelper.h"

#include "platform/winapi/IKernelApi.h"

namespace ZRUtils {

CTickCountHelper::CTickCountHelper(DWORD periodMs)
{
    Reset(periodMs);
}

void CTickCountHelper::Reset(DWORD periodMs)
{
    m_start = ZRWinApi::g_pKernelApi->GetTickCount();
    if (periodMs == INFINITE) {
        m_deadline = 0;
        m_wrapped = false;
        m_infinite = true;
        return;
    }
    m_infinite = false;
    m_deadline = m_start + periodMs;  // modulo 2^32
    m_wrapped = m_deadline < m_start;
}

bool CTickCountHelper::IsElapsedAt(DWORD count) const
{
    if (m_infinite) return false;
    // Measured as the distance travelled since the start (modulo 2^32), so
    // a timer tested only after the counter wrapped past its deadline is
    // still elapsed; comparing count and deadline alone would call it
    // pending for another 49 days.
    const DWORD period = m_deadline - m_start;
    return static_cast<DWORD>(count - m_start) >= period;
}

bool CTickCountHelper::IsPeriodElapsed() const
{
    return IsElapsedAt(ZRWinApi::g_pKernelApi->GetTickCount());
}

DWORD CTickCountHelper::GetTimeLeft() const
{
    const DWORD count = ZRWinApi::g_pKernelApi->GetTickCount();
    if (IsElapsedAt(count)) return 0;
    if (m_infinite) return INFINITE;
    return m_deadline - count + (m_wrapped ? 0 : 1);
}

}  // namespace ZRUtils
