#include "AppLog.h"

namespace ZRTessfold {
ZR_LOG_DEFINE_MODULE(AppLogModule, L"Tessfold")
}  // namespace ZRTessfold
