// Trace-log modules of the configuration service library.
#pragma once

#include "platform/logging/Log.h"

namespace ZRDeviceModel {
// The service registry and the service-model factory ("ServiceModelLib").
ZR_LOG_DECLARE_MODULE(ServiceModelLogModule);
// The configuration service ("ConfigService").
ZR_LOG_DECLARE_MODULE(ConfigServiceLogModule);
// The configuration document factories and adaptors ("KOVR_Config").
ZR_LOG_DECLARE_MODULE(KovrConfigLogModule);
}  // namespace ZRDeviceModel
