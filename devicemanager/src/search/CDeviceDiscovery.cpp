/*
 * Runs device searches through the discovery client and turns the server's answers into network
 * devices. Each Search method sets the mode fields, target or collection, resets m_status to
 * DMError_NotFound and hands a CServerSearch to SearchForDevices. While it runs, the server calls
 * back Add, Remove, SearchComplete, SearchFailed and SearchProgress, which update m_status and
 * forward to the optional callback. m_status becomes S_OK on the first successful Add and is what
 * each search returns.
 */
#include "search/CDeviceDiscovery.h"

#include <new>

#include "DeviceManagerLog.h"
#include "network/CNetworkDevice.h"
#include "network/CNetworkDevices.h"
#include "pnp/DeviceTree.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

using namespace ZRDiscovery;

// The three searches differ only in the server operation they call.
class CDeviceDiscovery::CServerSearch : public CSearchFunction {
public:
    using Operation = DiscoveryResult (IDiscoveryServer::*)(const wchar_t*, const wchar_t*);
    CServerSearch(CDeviceDiscovery& owner, const wchar_t* text, Operation operation, const wchar_t* failure)
        : m_owner(owner), m_text(text), m_operation(operation), m_failure(failure)
    {
    }
    HRESULT operator()(IDiscoveryServer* server) override
    {
        // The answer is m_status after the call, so it reflects any Add made during the operation;
        // if the operation fails, the mapped error replaces it.
        const DiscoveryResult dr = (server->*m_operation)(m_text, nullptr);
        if (dr != DiscoveryOk) {
            ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, m_failure, dr);
            m_owner.m_status = MapResult(dr);
        }
        return m_owner.m_status;
    }

private:
    CDeviceDiscovery& m_owner;
    const wchar_t* m_text;
    Operation m_operation;
    const wchar_t* m_failure;
};

class CDeviceDiscovery::CSearchById : public CServerSearch {
public:
    CSearchById(CDeviceDiscovery& owner, const wchar_t* id)
        : CServerSearch(owner, id, &IDiscoveryServer::SearchById, L"IDiscoveryServer::SearchById failed, err=%d")
    {
    }
};

class CDeviceDiscovery::CSearchByAddress : public CServerSearch {
public:
    CSearchByAddress(CDeviceDiscovery& owner, const wchar_t* address)
        : CServerSearch(owner, address, &IDiscoveryServer::SearchByAddress,
                        L"IDiscoveryServer::SearchByAddress failed, err=%d")
    {
    }
};

class CDeviceDiscovery::CSearchByType : public CServerSearch {
public:
    CSearchByType(CDeviceDiscovery& owner, const wchar_t* type)
        : CServerSearch(owner, type, &IDiscoveryServer::SearchByType,
                        L"IDiscoveryServer::SearchByType failed, err=%d")
    {
    }
};

void CDeviceDiscovery::StartTargetMode(CNetworkDevice* target)
{
    m_target = target;
    // Clearing the collections sends Add and Remove to the target branch, and DMError_NotFound
    // stays the answer when no answer matches.
    m_collection = nullptr;
    m_unfiltered = nullptr;
    m_status = DMError_NotFound;
}

HRESULT CDeviceDiscovery::SearchById(const wchar_t* id, CNetworkDevice* target)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceDiscovery::SearchById");
    if (!id || !*id || !target) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        std::wstring endpoint = id;
        // Example: "1234" is searched as "uuid:1234", while "URN:x" is kept as it is.
        if (!StartsWithNoCase(endpoint, L"urn:") && !StartsWithNoCase(endpoint, L"uuid:"))
            endpoint = L"uuid:" + endpoint;
        StartTargetMode(target);
        CSearchById search(*this, endpoint.c_str());
        return zrLog.SetResult(SearchForDevices(search));
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CDeviceDiscovery::SearchByAddress(const wchar_t* address, CNetworkDevice* target)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceDiscovery::SearchByAddress");
    if (!address || !*address || !target) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        StartTargetMode(target);
        CSearchByAddress search(*this, address);
        return zrLog.SetResult(SearchForDevices(search));
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CDeviceDiscovery::SearchByType(const wchar_t* type, CNetworkDevices* collection, CNetworkDevices* unfiltered)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceDiscovery::SearchByType");
    if (!collection) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        m_target = nullptr;
        m_collection = collection;
        m_unfiltered = unfiltered;
        m_status = DMError_NotFound;
        CSearchByType search(*this, type);
        return zrLog.SetResult(SearchForDevices(search));
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

void CDeviceDiscovery::Add(IDiscoveredDevice* record, const wchar_t*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceDiscovery::Add");
    if (!record) return;
    HRESULT outcome = DMError_NotInitialized;
    IDevice* taken = nullptr;
    if (m_target) {
        const std::wstring& guid = m_target->GetGUID();
        // A target with no GUID yet takes any answer; otherwise the ids must match ignoring case.
        // Each matching answer calls Init again.
        if (guid.empty() || EqualsNoCase(guid, record->GetId())) {
            outcome = m_target->Init(record, nullptr);
            taken = m_target;
        }
    } else if (m_collection) {
        CNetworkDevice* known = nullptr;
        // A device already in the collection is ignored, and outcome stays DMError_NotInitialized.
        if (m_collection->FindDevice(record->GetId(), &known) == S_OK) {
            ZR_LOG(ZRLogging::LogInfo(0), L"Ignoring a duplicate network device\n");
        } else {
            // The unfiltered collection gets the record before the filtered one.
            if (m_unfiltered) m_unfiltered->AddDevice(record, nullptr, nullptr, false);
            CNetworkDevice* added = nullptr;
            outcome = m_collection->AddDevice(record, &added, nullptr, true);
            taken = added;
        }
    }
    // Once S_OK, m_status keeps it; failures count only while nothing has succeeded. Example: a
    // duplicate first turns DMError_NotFound into DMError_NotInitialized, and a later successful
    // add makes it S_OK.
    if (outcome == S_OK) {
        m_status = S_OK;
        if (m_callback && taken) m_callback->OnAddDevice(taken);
    } else if (m_status != S_OK) {
        m_status = outcome;
    }
}

void CDeviceDiscovery::Remove(IDiscoveredDevice* record, const wchar_t*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceDiscovery::Remove");
    if (!record) return;
    CNetworkDevice* device = nullptr;
    if (m_target) {
        const std::wstring& guid = m_target->GetGUID();
        if (guid.empty() || EqualsNoCase(guid, record->GetId())) device = m_target;
    } else if (m_collection && m_collection->GetCount() > 0) {
        m_collection->FindDevice(record->GetId(), &device);
    }
    if (!device) return;
    // The device is only marked offline and reported; it stays in the collection.
    device->SetOnline(false);
    if (m_callback) m_callback->OnRemoveDevice(device);
}

void CDeviceDiscovery::Report()
{
    if (!m_callback) return;
    if (m_status == S_OK)
        m_callback->OnSearchComplete();
    else
        m_callback->OnSearchFailed(m_status);
}

void CDeviceDiscovery::SearchComplete(const wchar_t*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceDiscovery::SearchComplete");
    Report();
}

void CDeviceDiscovery::SearchFailed(DiscoveryResult result, const wchar_t*)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceDiscovery::SearchFailed");
    // A search that already added a device still reports completion, since m_status is overwritten
    // only while it is not S_OK.
    if (m_status != S_OK && result != DiscoveryOk) m_status = MapResult(result);
    Report();
}

bool CDeviceDiscovery::SearchProgress(unsigned char percent, const wchar_t*)
{
    if (!m_callback) return true;
    // The byte percentage is passed on as a double, and false from the callback is returned to the
    // server.
    return m_callback->OnSearchProgress(static_cast<double>(percent), 7);
}

}  // namespace ZRDeviceManager
