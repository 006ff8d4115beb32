// An owning collection of devices.
#pragma once

#include "devicemanager/IDevice.h"

namespace ZRDeviceManager {

class IDevices {
public:
    virtual DWORD GetCount() const = 0;
    // Null when the index is out of range; the collection keeps ownership.
    virtual IDevice* GetDevice(DWORD index) const = 0;
    // Deletes every device still held.
    virtual ~IDevices() = default;
    // Fills the collection with the installed devices of its kind.
    virtual HRESULT GetInstalledDevices(ZRUtils::IProgress* progress) = 0;
    // Deletes every device and empties the collection.
    virtual void Clear() = 0;
    // Removes the device at `index`; with `out` the receiver owns it, without
    // it the device is deleted. Index out of range: DMError_InvalidArgument.
    virtual HRESULT Detach(DWORD index, IDevice** out) = 0;
};

}  // namespace ZRDeviceManager
