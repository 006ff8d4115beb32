// The trace-log module of the device document layer ("KovrCommon").
#pragma once

#include "platform/logging/Log.h"

namespace ZRDeviceModel {
ZR_LOG_DECLARE_MODULE(KovrCommonLogModule);
}
