// Result codes of the device-manager library (listed in platform/ResultCodes.h).
// 0 is success; every failure of the library is one of these codes (or the
// cancellation code of the progress layer, ZRUtils::ProgressError_Cancelled,
// when a progress sink said stop).
#pragma once

#include "platform/ResultCodes.h"

namespace ZRDeviceManager {

using namespace ZRResult::DeviceManager;

}  // namespace ZRDeviceManager
