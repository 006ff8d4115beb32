// The platform layer's own trace-log module.
#include "platform/logging/Log.h"

ZR_LOG_DEFINE_MODULE(ZRLogging::UtilsLogModule, L"Utils")
