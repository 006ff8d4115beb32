/*
 * Defines the KovrCommon trace-log module that this layer's sources log to.
 */
#include "KovrCommonLog.h"

namespace ZRDeviceModel {
ZR_LOG_DEFINE_MODULE(KovrCommonLogModule, L"KovrCommon")
}
