// The trace-log modules of the device I/O library, one per part of it, under
// the names an administrator's per-module settings use.
#pragma once

#include "platform/logging/Log.h"

namespace ZRIOStack {
ZR_LOG_DECLARE_MODULE(IOAbstractionLogModule);  // "IOAbstraction": connection interface and factory
ZR_LOG_DECLARE_MODULE(IONetworkLogModule);      // "IONetwork": network and secure connections
ZR_LOG_DECLARE_MODULE(IOCommonLogModule);       // "IOCommon": common connection base
ZR_LOG_DECLARE_MODULE(IOStubLogModule);         // "IOStub": test-stub connection
ZR_LOG_DECLARE_MODULE(IOUSBLogModule);          // "IOUSB": USB connection
ZR_LOG_DECLARE_MODULE(HTTPClientLogModule);     // "HTTPClientLib": HTTP client
}  // namespace ZRIOStack
