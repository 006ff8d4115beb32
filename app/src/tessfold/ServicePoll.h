// Helpers for one conversation with a printer's configuration service.
#pragma once

#include <cstdint>

#include "app/DeviceModelAccess.h"
#include "platform/ResultCodes.h"
#include "platform/utils/Progress.h"
#include "platform/utils/Ref.h"

namespace ZRTessfold {

class CTessfoldMediator;

using ZRUtils::CRef;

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

inline bool IsTransientServiceError(HRESULT hr)
{
    return hr == ZRResult::DeviceModel::DM_E_SESSION_OPEN_FAILED || hr == ZRResult::Error_DeviceBusy ||
           hr == ZRResult::DeviceModel::DM_E_DEVICE_NOT_INSTALLED;
}

// A printer ready or in power save is idle: it can take a query's or an
// update's work.
inline bool IsIdle(std::int32_t statusCategory)
{
    return statusCategory == ZRDeviceModel::StatusCategory_Ready ||
           statusCategory == ZRDeviceModel::StatusCategory_InPowerSave;
}

}  // namespace ZRTessfold
