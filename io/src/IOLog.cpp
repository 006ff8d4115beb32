#include "IOLog.h"

namespace ZRIOStack {
ZR_LOG_DEFINE_MODULE(IOLogModule, L"ZRIOStack")
}  // namespace ZRIOStack
