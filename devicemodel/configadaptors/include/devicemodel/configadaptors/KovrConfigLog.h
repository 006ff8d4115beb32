// The trace-log module of the configuration document factories and adaptors
// ("KOVR_Config"), shared with the configuration service's aggregator.
#pragma once

#include "platform/logging/Log.h"

namespace ZRDeviceModel {
ZR_LOG_DECLARE_MODULE(KovrConfigLogModule);
}
