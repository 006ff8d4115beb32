// One function of a device (print channel, Kovr endpoint, scanner ...) and
// the place where it is reached. The owning device deletes it.
#pragma once

#include <string>

#include "devicemanager/DeviceTypes.h"

namespace ZRDeviceManager {

class IDeviceFunction {
public:
    virtual DWORD GetFunctionType() const = 0;
    // The name a user knows the function by (USB print/fax: the spooler's
    // printer name).
    virtual const std::wstring& GetFriendlyName() const = 0;
    // Driver description of the function's device node.
    virtual const std::wstring& GetDriverName() const = 0;
    // Where the function is opened: a device path (USB), a drive ("E:"), an
    // IP address or host name (network).
    virtual const std::wstring& GetAddress() const = 0;
    virtual ~IDeviceFunction() = default;
    // Copies the three texts; a null text stores an empty string.
    virtual void Init(const wchar_t* friendlyName, const wchar_t* driverName, const wchar_t* address) = 0;
    // Empties the three texts; the type stays.
    virtual void Reset() = 0;
};

}  // namespace ZRDeviceManager
