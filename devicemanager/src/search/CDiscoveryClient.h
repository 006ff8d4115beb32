// One complete discovery search per call: library start, server, client
// registration, the search, and the teardown. Maps the library's results to
// device-manager codes.
#pragma once

#include "discovery/DiscoveryLib.h"
#include "platform/WinTypes.h"

namespace ZRDeviceManager {

// The discovery library's entry points; tests replace them with fakes.
struct DiscoveryLibrary {
    ZRDiscovery::DiscoveryResult (*init)();
    ZRDiscovery::DiscoveryResult (*term)();
    ZRDiscovery::DiscoveryResult (*create)(ZRDiscovery::IDiscoveryServer** server);
    ZRDiscovery::DiscoveryResult (*destroy)(ZRDiscovery::IDiscoveryServer* server);
};

class CDiscoveryClient : public ZRDiscovery::IDiscoveryClient {
public:
    // One search on a server; answers a device-manager code.
    class CSearchFunction {
    public:
        virtual HRESULT operator()(ZRDiscovery::IDiscoveryServer* server) = 0;

    protected:
        ~CSearchFunction() = default;
    };

    ~CDiscoveryClient() override = default;

    // The device-manager code of a non-zero discovery result.
    static HRESULT MapResult(ZRDiscovery::DiscoveryResult result);
    // Tests: null restores the discovery library itself.
    static void SetLibrary(const DiscoveryLibrary* library);

protected:
    HRESULT SearchForDevices(CSearchFunction& search);
};

}  // namespace ZRDeviceManager
