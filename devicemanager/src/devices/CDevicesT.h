// The collection bases: CDevices (an IDevices) and CDevicesT, which owns
// devices of one class in insertion order.
#pragma once

#include <vector>

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDevices.h"

namespace ZRDeviceManager {

class CDevices : public IDevices {};

// Owns its devices (of class TDevice) in insertion order.
template <typename TDevice>
class CDevicesT : public CDevices {
public:
    ~CDevicesT() override { Clear(); }
    DWORD GetCount() const override { return static_cast<DWORD>(m_devices.size()); }
    IDevice* GetDevice(DWORD index) const override
    {
        return index < m_devices.size() ? m_devices[index]->AsDevice() : nullptr;
    }
    void Clear() override
    {
        for (TDevice* device : m_devices) delete device;
        m_devices.clear();
    }
    HRESULT Detach(DWORD index, IDevice** out) override
    {
        if (index >= m_devices.size()) return DMError_InvalidArgument;
        TDevice* device = m_devices[index];
        m_devices.erase(m_devices.begin() + index);
        if (out)
            *out = device->AsDevice();
        else
            delete device;
        return S_OK;
    }
    // Takes ownership.
    void Append(TDevice* device) { m_devices.push_back(device); }

protected:
    std::vector<TDevice*> m_devices;
};

// Deletes a device handed out by a collection (IDevice has no public destructor).
void DeleteDevice(IDevice* device);

}  // namespace ZRDeviceManager
