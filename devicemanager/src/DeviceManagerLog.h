// The device-manager library's trace-log module.
#pragma once

#include "platform/logging/Log.h"

namespace ZRDeviceManager {
ZR_LOG_DECLARE_MODULE(DeviceManagerLogModule);
}  // namespace ZRDeviceManager
