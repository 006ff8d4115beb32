#include "discovery/DiscoveryLib.h"

#include "platform/WinTypes.h"

namespace ZRDiscovery {

// Staged: the server and its engines follow.
DiscoveryResult InitDiscoveryLib() { return static_cast<DiscoveryResult>(E_NOTIMPL); }
DiscoveryResult TermDiscoveryLib() { return static_cast<DiscoveryResult>(E_NOTIMPL); }
DiscoveryResult CreateDiscoveryServer(IDiscoveryServer**) { return static_cast<DiscoveryResult>(E_NOTIMPL); }
DiscoveryResult DestroyDiscoveryServer(IDiscoveryServer*) { return static_cast<DiscoveryResult>(E_NOTIMPL); }

} // namespace ZRDiscovery
