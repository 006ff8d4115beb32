// The cut of a wait on a printer: a first stop's, and a transfer's bound.
#pragma once

#include "platform/WinTypes.h"
#include "platform/utils/Progress.h"

namespace ZRTessfold {

class CTessfoldMediator;

// Ends a wait on a printer at a first stop's cut, a transfer also at its
// bound: a transfer's writes and its end's wait, and a request's connect,
// writes and reads, ask it between their wait slices (a request's own limit,
// two minutes, would hold a stop for a printer that answers slowly).
class CWaitCut final : public ZRUtils::CProgress {
public:
    // `what` names the wait in the trace; a bound of 0: none.
    CWaitCut(const CTessfoldMediator& run, const wchar_t* what, DWORD boundMs = 0);

    // The aggregators of the writes and reads ask it directly, past
    // CProgress's own flag.
    bool OnProgress(double, DWORD, va_list) override;

private:
    const CTessfoldMediator& m_run;
    const wchar_t* m_what;
    DWORD m_ms;
    DWORD m_deadline;
    bool m_cut = false;
};

}  // namespace ZRTessfold
