// Helpers for one conversation with a printer's configuration service.
#pragma once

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

}  // namespace ZRTessfold
