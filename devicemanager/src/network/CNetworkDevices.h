// The network devices known from their record files, or found by a search.
// Not synchronised: a search adds to it from the discovery event thread while
// the thread that started the search waits.
#pragma once

#include "devices/CDevicesT.h"
#include "discovery/IDiscoveredDevice.h"
#include "network/CNetworkDevice.h"

namespace ZRDeviceManager {

class CNetworkDevices : public CDevicesT<CNetworkDevice> {
public:
    // Refills the collection from the record files (devices of the configured
    // model only; they are offline).
    HRESULT GetInstalledDevices(ZRUtils::IProgress* progress) override;
    // Initialises the member with the answer's GUID again, or appends a new
    // device. A model filtered out (DMError_FilteredOut) is kept and handed
    // out unless `rejectFiltered`.
    virtual HRESULT AddDevice(ZRDiscovery::IDiscoveredDevice* device, CNetworkDevice** out,
                              ZRUtils::IProgress* progress, bool rejectFiltered);
    // The first member whose GUID equals `guid` (case ignored); DMError_NotFound.
    virtual HRESULT FindDevice(const wchar_t* guid, CNetworkDevice** out);
    // Appends the print queues on WSD ports of the configured hardware as
    // WSD network devices (one per GUID among the WSD members).
    HRESULT GetAllWSDInstalledDevices();

private:
    // The devices of the record files, appended in the file system's order.
    HRESULT ReadRecords(ZRUtils::CProgressAggregator& steps);
};

}  // namespace ZRDeviceManager
