// The application's trace-log modules: "Tessfold" for the update application,
// "BusinessLogicLib" for the business-logic framework.
#pragma once

#include "platform/logging/Log.h"

namespace ZRTessfold {
ZR_LOG_DECLARE_MODULE(AppLogModule);
}  // namespace ZRTessfold

namespace ZRBusinessLogic {
ZR_LOG_DECLARE_MODULE(BusinessLogicLogModule);
}  // namespace ZRBusinessLogic
