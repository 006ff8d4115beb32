// Helpers for one conversation with a printer's configuration service.
#pragma once

#include "app/DeviceModelAccess.h"
#include "platform/utils/Ref.h"

namespace ZRTessfold {

using ZRUtils::CRef;

inline bool IsTransientServiceError(HRESULT hr)
{
    return hr == ZRDeviceModel::ConfigError_SessionOpenFailed || hr == ZRDeviceModel::ConfigError_HttpTimeout ||
           hr == ZRDeviceModel::ConfigError_DeviceNotInstalled;
}

}  // namespace ZRTessfold
