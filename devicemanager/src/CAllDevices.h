// Every installed device: the USB devices of the tree, then the known
// network devices.
#pragma once

#include <vector>

#include "devices/CDevices.h"
#include "network/CNetworkDevices.h"

namespace ZRDeviceManager {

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
