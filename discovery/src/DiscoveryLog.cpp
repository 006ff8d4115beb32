/*
 * Defines the library's trace module that DiscoveryLog.h declares.
 */
#include "DiscoveryLog.h"

namespace ZRDiscovery {
ZR_LOG_DEFINE_MODULE(DiscoveryLogModule, L"DiscoveryLib")
}
