#pragma once
#include "platform/logging/Log.h"

namespace ZRDiscovery {
// The discovery library's trace module.
ZR_LOG_DECLARE_MODULE(DiscoveryLogModule);
}  // namespace ZRDiscovery
