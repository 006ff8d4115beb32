#pragma once
// The two engines the library chooses from.

#include "server/CDiscoveryServer.h"

#include <memory>

namespace ZRDiscovery {

// A server on the system's WSD API, or null when that API does not load.
std::unique_ptr<CDiscoveryServer> MakeWsdApiServer();
// A server on the own WS-Discovery engine.
std::unique_ptr<CDiscoveryServer> MakeOwnEngineServer();

}  // namespace ZRDiscovery
