// The application's trace-log module ("Tessfold").
#pragma once

#include "platform/logging/Log.h"

namespace ZRTessfold {
ZR_LOG_DECLARE_MODULE(AppLogModule);
}  // namespace ZRTessfold
