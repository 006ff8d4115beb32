/*
 * Defines the two trace-log modules the header declares, each with its display name.
 */
#include "ServiceModelLog.h"

namespace ZRDeviceModel {
ZR_LOG_DEFINE_MODULE(ServiceModelLogModule, L"ServiceModelLib")
ZR_LOG_DEFINE_MODULE(ConfigServiceLogModule, L"ConfigService")
}  // namespace ZRDeviceModel
