/*
 * Defines the six trace-log modules declared in IOLog.h, each under the module name written beside
 * it.
 */
#include "IOLog.h"

namespace ZRIOStack {
ZR_LOG_DEFINE_MODULE(IOAbstractionLogModule, L"IOAbstraction")
ZR_LOG_DEFINE_MODULE(IONetworkLogModule, L"IONetwork")
ZR_LOG_DEFINE_MODULE(IOCommonLogModule, L"IOCommon")
ZR_LOG_DEFINE_MODULE(IOStubLogModule, L"IOStub")
ZR_LOG_DEFINE_MODULE(IOUSBLogModule, L"IOUSB")
ZR_LOG_DEFINE_MODULE(HTTPClientLogModule, L"HTTPClientLib")
}  // namespace ZRIOStack
