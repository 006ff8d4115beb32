/*
 * Decides whether a printer wait may go on. The constructor fixes a deadline at the current tick
 * count plus the bound. Each OnProgress poll cuts the wait when that deadline is reached with a
 * non-zero bound, or when the mediator reports its stop cut due. A cut is logged once and sticks,
 * so every later poll answers false at once.
 */
#include "tessfold/WaitCut.h"

#include <cstdint>

#include "AppLog.h"
#include "platform/winapi/IKernelApi.h"
#include "tessfold/TessfoldMediator.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

namespace ZRTessfold {

CWaitCut::CWaitCut(const CTessfoldMediator& run, const wchar_t* what, DWORD boundMs)
    : m_run(run), m_what(what), m_ms(boundMs), m_deadline(ZRWinApi::g_pKernelApi->GetTickCount() + boundMs)
{
}

bool CWaitCut::OnProgress(double, DWORD, va_list)
{
    if (m_cut) return false;
    const DWORD now = ZRWinApi::g_pKernelApi->GetTickCount();
    // The signed difference keeps the test right across tick wrap. For a deadline that wrapped to
    // 0x100 and now at 0xFFFFFFF0, the difference 0xFFFFFEF0 is negative as int32, so the deadline
    // is not yet due.
    if (m_ms != 0 && static_cast<std::int32_t>(now - m_deadline) >= 0) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"The %s did not end within its bound of %lu ms: it is cut", m_what,
                       m_ms);
        m_cut = true;
    } else if (m_run.IsStopCutDue(now)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"The %s was still under way when the stop's time ran out: it is cut",
                       m_what);
        m_cut = true;
    }
    return !m_cut;
}

}  // namespace ZRTessfold
