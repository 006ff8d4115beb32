// The own engine over the WS-Discovery session.
#include "DiscoveryLog.h"

// Must come before the engine's .inl include, so that code is built under this file's log module.
ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

#include "discovery/DiscoverySettings.h"
#include "engine/CDiscoveryServerXpWSD.inl"
#include "server/DiscoveryEngines.h"
#include "session/CWSDSession.h"

namespace ZRDiscovery {

// This explicit instantiation emits every member of the engine over CWSDSession in this file.
template class CDiscoveryServerXpWSD<CWSDSession>;

std::unique_ptr<CDiscoveryServer> MakeOwnEngineServer()
{
    // The SimAddress switch is fixed when the engine is built, taken from the process-wide
    // settings.
    return std::make_unique<CDiscoveryServerXpWSD<CWSDSession>>(GetHonourSimAddress());
}

}  // namespace ZRDiscovery
