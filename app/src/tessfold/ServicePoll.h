// Helpers for one conversation with a printer's configuration service.
#pragma once

#include <cstdint>

#include "app/DeviceModelAccess.h"
#include "platform/ResultCodes.h"
#include "platform/utils/Ref.h"

namespace ZRTessfold {

using ZRUtils::CRef;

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
