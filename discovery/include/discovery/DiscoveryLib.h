#pragma once
// The discovery library: finds printers on the local network.
//
// Calling order: InitDiscoveryLib, CreateDiscoveryServer, RegisterClient,
// one or more searches (each blocks until its search has ended and its final
// SearchComplete or SearchFailed has been delivered), UnregisterClient,
// DestroyDiscoveryServer, TermDiscoveryLib. The library functions may be
// called from several threads at once.

#include "discovery/IDiscoveredDevice.h"

#include <cstdint>

namespace ZRDiscovery {

// Result of every library function, server operation and thread procedure.
using DiscoveryResult = std::uint32_t;

enum : DiscoveryResult {
    DiscoveryOk = 0,
    DiscoveryEventWaitFailed = 1,  // the event thread's wait failed
    DiscoverySocketsFailed = 2,    // socket layer start-up or clean-up failed
    DiscoveryStopped = 3,          // the stop event ended the engine's work
    DiscoveryOutOfMemory = 4,
    DiscoveryInvalidArgument = 5,
    DiscoveryClientRegistered = 6,  // client already registered
    DiscoveryClientNotRegistered = 7,
    DiscoveryNotRun = 10,             // a thread's result before the thread has run
    DiscoveryNothingFound = 11,       // the search ended without delivering a device
    DiscoverySystemError = 12,        // library not initialised, or a system call failed
    DiscoveryNetworkFailed = 13,      // the network search itself failed
    DiscoveryNoThreadParameter = 87,  // thread exit code only
};

enum SearchKind : std::int32_t {
    SearchKindById = 0,
    SearchKindByAddress = 1,
    SearchKindByType = 2,
};

// One search; the texts are borrowed for the length of the search.
struct SearchParam {
    SearchKind kind = SearchKindById;
    const wchar_t* text = nullptr;  // endpoint id, address, or device type (may be null for by type)
    const wchar_t* tag = nullptr;   // handed back with every notification of this search
    std::int32_t directed = 0;      // 1 only for by-address searches
};

// Receives the results of a search. Add, Remove and SearchProgress arrive on
// the library's event thread, SearchComplete and SearchFailed on the searching
// thread after the search's threads have ended; never two calls at once.
class IDiscoveryClient {
public:
    // The record is valid only during the call.
    virtual void Add(IDiscoveredDevice* device, const wchar_t* tag) = 0;
    // A device announced that it leaves.
    virtual void Remove(IDiscoveredDevice* device, const wchar_t* tag) = 0;
    virtual void SearchComplete(const wchar_t* tag) = 0;
    virtual void SearchFailed(DiscoveryResult result, const wchar_t* tag) = 0;
    // percent 0 to 100; false asks the search to stop.
    virtual bool SearchProgress(unsigned char percent, const wchar_t* tag) = 0;
    virtual ~IDiscoveryClient() = default;
};

class IDiscoveryServer {
public:
    virtual ~IDiscoveryServer() = default;
    // Clients are not owned.
    virtual DiscoveryResult RegisterClient(IDiscoveryClient* client) = 0;
    virtual DiscoveryResult UnregisterClient(IDiscoveryClient* client) = 0;
    virtual DiscoveryResult SearchById(const wchar_t* id, const wchar_t* tag) = 0;
    virtual DiscoveryResult SearchByAddress(const wchar_t* address, const wchar_t* tag) = 0;
    // A null or empty type searches for the engine's default type.
    virtual DiscoveryResult SearchByType(const wchar_t* type, const wchar_t* tag) = 0;
};

DiscoveryResult InitDiscoveryLib();
DiscoveryResult TermDiscoveryLib();
// The library owns the server until DestroyDiscoveryServer or the last
// TermDiscoveryLib.
DiscoveryResult CreateDiscoveryServer(IDiscoveryServer** server);
DiscoveryResult DestroyDiscoveryServer(IDiscoveryServer* server);

}  // namespace ZRDiscovery
