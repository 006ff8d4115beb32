// Device collections: CUSBDevices (USB devices of the tree), CNetworkDevices
// (known network devices; empty until network devices are built) and
// CAllDevices (both, USB first).
#pragma once

#include <vector>

#include "devicemanager/IDevices.h"
#include "devices/CUSBDevice.h"

namespace ZRDeviceManager {

class CDevices : public IDevices {};

// Owns its devices in insertion order.
class CDeviceList : public CDevices {
public:
    ~CDeviceList() override { Clear(); }
    DWORD GetCount() const override { return static_cast<DWORD>(m_devices.size()); }
    IDevice* GetDevice(DWORD index) const override
    {
        return index < m_devices.size() ? m_devices[index]->AsDevice() : nullptr;
    }
    void Clear() override;
    HRESULT Detach(DWORD index, IDevice** out) override;
    // Takes ownership.
    void Append(CDevice* device) { m_devices.push_back(device); }

protected:
    std::vector<CDevice*> m_devices;
};

class CUSBDevices : public CDeviceList {
public:
    HRESULT GetInstalledDevices(ZRUtils::IProgress* progress) override;
};

class CNetworkDevices : public CDeviceList {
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
