// A printer attached by USB.
#pragma once

#include <string>
#include <vector>

#include "devicemanager/IDevice.h"

namespace ZRDeviceManager {

class IUSBDevice : public IDevice {
public:
    // Full instance ID of the USB device node (USB\VID_xxxx&PID_yyyy\serial).
    virtual const std::wstring& GetDevNodeInstanceID() const = 0;
    // Instance IDs of the faulty nodes found by the last Refresh.
    virtual const std::vector<std::wstring>& GetBadDevNodeInstanceIDList() const = 0;

protected:
    ~IUSBDevice() override = default;
};

}  // namespace ZRDeviceManager
