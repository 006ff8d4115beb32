/*
 * Wraps one discovery search in the library's full life cycle: init, server creation, client
 * registration, the search itself, then unregistration, server destruction and term. The answer is
 * the first setup failure or the search's own result; teardown failures are logged and never
 * change it. The library's entry points come from an atomic pointer that SetLibrary can swap.
 */
#include "search/CDiscoveryClient.h"

#include <atomic>

#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "platform/utils/Progress.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using namespace ZRDiscovery;

namespace {

const DiscoveryLibrary s_realLibrary = {&InitDiscoveryLib, &TermDiscoveryLib, &CreateDiscoveryServer,
                                        &DestroyDiscoveryServer};
// Each search loads the pointer once, so one table serves from init to term even if SetLibrary
// runs meanwhile.
std::atomic<const DiscoveryLibrary*> s_library{&s_realLibrary};

}  // namespace

void CDiscoveryClient::SetLibrary(const DiscoveryLibrary* library)
{
    s_library = library ? library : &s_realLibrary;
}

HRESULT CDiscoveryClient::MapResult(DiscoveryResult result)
{
    switch (result) {
    case 1: return DMError_Unexpected;
    case 2: return DMError_DiscoveryFailed;
    case 3: return ZRUtils::ProgressError_Cancelled;
    case 4: return DMError_OutOfMemory;
    case 5: return DMError_InvalidArgument;
    case 8: return DMError_NoInterface;
    case 11: return DMError_NothingFound;
    case 13: return DMError_DiscoveryFailed;
    // Any result not listed, 0 included, becomes DMError_NotInitialized.
    default: return DMError_NotInitialized;
    }
}

HRESULT CDiscoveryClient::SearchForDevices(CSearchFunction& search)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDiscoveryClient::SearchForDevices");
    const DiscoveryLibrary& library = *s_library.load();
    DiscoveryResult dr = library.init();
    if (dr != DiscoveryOk) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"InitDiscoveryLib failed, err=%d", dr);
        // A failed init returns before term is called.
        return zrLog.SetResult(MapResult(dr));
    }
    HRESULT hr = S_OK;
    IDiscoveryServer* server = nullptr;
    dr = library.create(&server);
    if (dr != DiscoveryOk || !server) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CreateDiscoveryServer failed, err=%d", dr);
        hr = MapResult(dr);
    } else {
        dr = server->RegisterClient(this);
        if (dr != DiscoveryOk) {
            ZR_LOG(ZRLogging::LOG_ERROR, L"IDiscoveryServer::RegisterClient failed, err=%d", dr);
            hr = MapResult(dr);
        } else {
            hr = search(server);
            dr = server->UnregisterClient(this);
            if (dr != DiscoveryOk)
                ZR_LOG(ZRLogging::LOG_ERROR, L"IDiscoveryServer::UnregisterClient failed, err=%d", dr);
        }
        // Destroy runs once a server exists, whether or not registration succeeded.
        dr = library.destroy(server);
        if (dr != DiscoveryOk) ZR_LOG(ZRLogging::LOG_ERROR, L"DestroyDiscoveryServer failed, err=%d", dr);
    }
    dr = library.term();
    if (dr != DiscoveryOk) ZR_LOG(ZRLogging::LOG_ERROR, L"TermDiscoveryLib failed, err=%d", dr);
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceManager
