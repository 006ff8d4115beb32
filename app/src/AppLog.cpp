/*
 * Defines the two trace-log modules that AppLog.h declares, each under its name.
 */
#include "AppLog.h"

namespace ZRTessfold {
ZR_LOG_DEFINE_MODULE(AppLogModule, L"Tessfold")
}  // namespace ZRTessfold

namespace ZRBusinessLogic {
ZR_LOG_DEFINE_MODULE(BusinessLogicLogModule, L"BusinessLogicLib")
}  // namespace ZRBusinessLogic
