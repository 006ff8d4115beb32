// The user-interface library's trace-log modules: "TessfoldUI", through which
// the library traces, and a second module named after the library's file.
#pragma once

#include "platform/logging/Log.h"

namespace ZRTessfoldUI {
ZR_LOG_DECLARE_MODULE(UILogModule);
// Nothing traces through it; it is made when the library loads.
ZR_LOG_DECLARE_MODULE(UIHoldingFileLogModule);
}  // namespace ZRTessfoldUI
