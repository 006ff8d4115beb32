// Device collections: CUSBDevices (USB devices of the tree), CNetworkDevices
// (known network devices; empty until network devices are built) and
// CAllDevices (both, USB first).
#pragma once

#include <vector>

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDevices.h"
#include "devices/CUSBDevice.h"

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

class CUSBDevices : public CDevicesT<CUSBDevice> {
public:
    HRESULT GetInstalledDevices(ZRUtils::IProgress* progress) override;
};

// Its device class becomes the network device once network discovery is built.
class CNetworkDevices : public CDevicesT<CDevice> {
public:
    // Network-device records come with the network devices; none are known yet.
    HRESULT GetInstalledDevices(ZRUtils::IProgress* progress) override;
};

class CAllDevices : public CDevices {
public:
    DWORD GetCount() const override { return static_cast<DWORD>(m_all.size()); }
    IDevice* GetDevice(DWORD index) const override { return index < m_all.size() ? m_all[index] : nullptr; }
    HRESULT GetInstalledDevices(ZRUtils::IProgress* progress) override
    {
        return GetInstalledDevices(DeviceKind_Mask, progress);
    }
    void Clear() override;
    HRESULT Detach(DWORD index, IDevice** out) override;
    HRESULT GetInstalledDevices(DWORD kinds, ZRUtils::IProgress* progress);

private:
    CUSBDevices m_usb;
    CNetworkDevices m_network;
    std::vector<IDevice*> m_all;
};

// Deletes a device handed out by a collection (IDevice has no public destructor).
void DeleteDevice(IDevice* device);

}  // namespace ZRDeviceManager
