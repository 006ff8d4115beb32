// The device manager's discovery client: turns every discovery answer into a
// network device and reports to an optional callback. One search at a time:
// target mode (by id or address: one given device is initialised from the
// first matching answer) or collection mode (by type: every answering device
// is added to a collection, and to an unfiltered one when given).
#pragma once

#include <string>

#include "devicemanager/IDeviceDiscoveryCallback.h"
#include "search/CDiscoveryClient.h"

namespace ZRDeviceManager {

class CNetworkDevice;
class CNetworkDevices;

class CDeviceDiscovery : public CDiscoveryClient {
public:
    explicit CDeviceDiscovery(IDeviceDiscoveryCallback* callback) : m_callback(callback) {}
    CDeviceDiscovery(const CDeviceDiscovery&) = delete;
    CDeviceDiscovery& operator=(const CDeviceDiscovery&) = delete;

    void Add(ZRDiscovery::IDiscoveredDevice* device, const wchar_t* tag) override;
    void Remove(ZRDiscovery::IDiscoveredDevice* device, const wchar_t* tag) override;
    void SearchComplete(const wchar_t* tag) override;
    void SearchFailed(ZRDiscovery::DiscoveryResult result, const wchar_t* tag) override;
    bool SearchProgress(unsigned char percent, const wchar_t* tag) override;
    ~CDeviceDiscovery() override = default;

    // An id without "urn:" or "uuid:" (any case) is searched as "uuid:" + id.
    virtual HRESULT SearchById(const wchar_t* id, CNetworkDevice* target);
    virtual HRESULT SearchByAddress(const wchar_t* address, CNetworkDevice* target);
    // Null type: the engine's default type.
    virtual HRESULT SearchByType(const wchar_t* type, CNetworkDevices* collection, CNetworkDevices* unfiltered);

private:
    class CServerSearch;
    class CSearchById;
    class CSearchByAddress;
    class CSearchByType;

    void StartTargetMode(CNetworkDevice* target);
    void Report();

    IDeviceDiscoveryCallback* m_callback;
    CNetworkDevice* m_target = nullptr;
    CNetworkDevices* m_collection = nullptr;
    CNetworkDevices* m_unfiltered = nullptr;
    HRESULT m_status = 0;
};

}  // namespace ZRDeviceManager
