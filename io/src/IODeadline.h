// Deadline of one read or write on the kernel facade's tick count (so a fake
// clock drives it in tests). Wrap-safe.
// TODO(io): switch to ZRUtils::CTickCountHelper once the platform has it.
#pragma once

#include "platform/WinTypes.h"
#include "platform/winapi/IKernelApi.h"

namespace ZRIOStack {

class CIODeadline {
public:
    explicit CIODeadline(DWORD period) : m_start(Now()), m_period(period) {}
    bool IsPeriodElapsed() const { return m_period != INFINITE && Now() - m_start >= m_period; }
    DWORD GetTimeLeft() const
    {
        if (m_period == INFINITE) return INFINITE;
        DWORD elapsed = Now() - m_start;
        return elapsed >= m_period ? 0 : m_period - elapsed;
    }

private:
    static DWORD Now() { return ZRWinApi::g_pKernelApi->GetTickCount(); }
    DWORD m_start;
    DWORD m_period;
};

}  // namespace ZRIOStack
