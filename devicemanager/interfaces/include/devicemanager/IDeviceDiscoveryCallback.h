// Receives the results and progress of a network search. Called on the
// search's threads; see the discovery client for which one.
#pragma once

#include "devicemanager/IDevice.h"

namespace ZRDeviceManager {

class IDeviceDiscoveryCallback {
public:
    // A device was taken (the target, or the device added to the collection).
    virtual void OnAddDevice(IDevice* device) = 0;
    // A device announced that it leaves; it has been marked offline.
    virtual void OnRemoveDevice(IDevice* device) = 0;
    virtual void OnSearchComplete() = 0;
    virtual void OnSearchFailed(HRESULT result) = 0;
    // False asks the search to stop.
    virtual bool OnSearchProgress(double percent, DWORD code, ...) = 0;

protected:
    virtual ~IDeviceDiscoveryCallback() = default;
};

}  // namespace ZRDeviceManager
