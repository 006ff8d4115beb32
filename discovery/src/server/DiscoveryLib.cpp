/*
 * Keeps the library's process-wide reference count and the set of servers it has handed out, all
 * under one mutex. Calls to InitDiscoveryLib and TermDiscoveryLib are counted in pairs. While the
 * count is zero, creating or destroying a server is refused with DiscoverySystemError. A new
 * server uses the WSD API engine when that loads and the own engine otherwise. It stays registered
 * until DestroyDiscoveryServer or the last TermDiscoveryLib deletes it.
 */
#include "discovery/DiscoveryLib.h"

#include "DiscoveryLog.h"
#include "server/CDiscoveryServer.h"
#include "server/DiscoveryEngines.h"

#include <exception>
#include <memory>
#include <mutex>
#include <set>

ZR_LOG_SOURCE_FILE(ZRDiscovery::DiscoveryLogModule)

namespace ZRDiscovery {

namespace {

// Process-wide: several discovery clients may start, search and stop on
// threads of their own at the same time.
struct LibraryState {
    std::mutex lock;
    unsigned referenceCount = 0;
    std::set<IDiscoveryServer*> servers;
};

LibraryState& State()
{
    static LibraryState* state = new LibraryState;  // outlives every static that may stop the library
    return *state;
}

}  // namespace

DiscoveryResult InitDiscoveryLib()
{
    ZR_LOG_SCOPE(L"ZRDiscovery::InitDiscoveryLib");
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    // The socket layer needs no start-up here.
    ++state.referenceCount;
    return DiscoveryOk;
}

DiscoveryResult TermDiscoveryLib()
{
    ZR_LOG_SCOPE(L"ZRDiscovery::TermDiscoveryLib");
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    // A Term with no matching Init changes nothing.
    if (state.referenceCount == 0) return DiscoverySystemError;
    // Only the last reference deletes the servers still registered. After two Init calls, the
    // first Term only drops the count from 2 to 1; the second deletes every remaining server and
    // leaves the count at 0.
    if (state.referenceCount == 1) {
        for (IDiscoveryServer* server : state.servers) delete dynamic_cast<CDiscoveryServer*>(server);
        state.servers.clear();
    }
    --state.referenceCount;
    return DiscoveryOk;
}

DiscoveryResult CreateDiscoveryServer(IDiscoveryServer** out)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::CreateDiscoveryServer");
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.referenceCount == 0) return DiscoverySystemError;
    if (!out) return DiscoveryInvalidArgument;
    try {
        std::unique_ptr<CDiscoveryServer> server = MakeWsdApiServer();
        if (!server) server = MakeOwnEngineServer();
        // The server is registered before ownership leaves the unique_ptr. If the insert throws,
        // the server is deleted here and the caller gets DiscoveryOutOfMemory with *out untouched.
        state.servers.insert(server.get());
        *out = server.release();
    } catch (const std::exception&) {
        return DiscoveryOutOfMemory;
    }
    return DiscoveryOk;
}

DiscoveryResult DestroyDiscoveryServer(IDiscoveryServer* server)
{
    ZR_LOG_SCOPE(L"ZRDiscovery::DestroyDiscoveryServer");
    LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.referenceCount == 0) return DiscoverySystemError;
    // A null pointer, a foreign one or one already destroyed is not in the set. It answers
    // DiscoveryInvalidArgument and nothing is deleted.
    if (state.servers.erase(server) == 0) return DiscoveryInvalidArgument;
    delete dynamic_cast<CDiscoveryServer*>(server);
    return DiscoveryOk;
}

}  // namespace ZRDiscovery
