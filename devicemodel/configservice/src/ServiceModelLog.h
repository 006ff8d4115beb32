// Trace-log modules of the configuration service library.
#pragma once

#include "devicemodel/configadaptors/KovrConfigLog.h"
#include "platform/logging/Log.h"

namespace ZRDeviceModel {
// The service registry and the service-model factory ("ServiceModelLib").
ZR_LOG_DECLARE_MODULE(ServiceModelLogModule);
// The configuration service ("ConfigService").
ZR_LOG_DECLARE_MODULE(ConfigServiceLogModule);
}  // namespace ZRDeviceModel
