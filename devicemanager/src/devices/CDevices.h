// The USB devices of the tree (the network devices are
// network/CNetworkDevices.h, both together ../CAllDevices.h).
#pragma once

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDevices.h"
#include "devices/CDevicesT.h"
#include "devices/CUSBDevice.h"

namespace ZRDeviceManager {

class CUSBDevices : public CDevicesT<CUSBDevice> {
public:
    HRESULT GetInstalledDevices(ZRUtils::IProgress* progress) override;
};

}  // namespace ZRDeviceManager
