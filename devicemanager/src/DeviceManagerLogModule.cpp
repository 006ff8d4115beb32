/*
 * Defines the library's trace-log module under the name DeviceManagerLib.
 */
#include "DeviceManagerLog.h"

namespace ZRDeviceManager {
ZR_LOG_DEFINE_MODULE(DeviceManagerLogModule, L"DeviceManagerLib")
}  // namespace ZRDeviceManager
