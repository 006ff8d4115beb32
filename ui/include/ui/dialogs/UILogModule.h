// The user-interface library's trace-log module, "TessfoldUI".
#pragma once

#include "platform/logging/Log.h"

namespace ZRTessfoldUI {
ZR_LOG_DECLARE_MODULE(UILogModule);
}  // namespace ZRTessfoldUI
