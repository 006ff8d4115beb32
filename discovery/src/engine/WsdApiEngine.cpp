#include "server/DiscoveryEngines.h"

namespace ZRDiscovery {

// Staged until the WSD API engine lands.
std::unique_ptr<CDiscoveryServer> MakeWsdApiServer() { return nullptr; }

} // namespace ZRDiscovery
