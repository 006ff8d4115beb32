// Device collections: CUSBDevices (USB devices of the tree), CNetworkDevices
// (known network devices, network/CNetworkDevices.h) and
// CAllDevices (both, USB first).
#pragma once

#include <vector>

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDevices.h"
#include "devices/CDevicesT.h"
#include "devices/CUSBDevice.h"
#include "network/CNetworkDevices.h"

namespace ZRDeviceManager {

class CUSBDevices : public CDevicesT<CUSBDevice> {
public:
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

}  // namespace ZRDeviceManager
