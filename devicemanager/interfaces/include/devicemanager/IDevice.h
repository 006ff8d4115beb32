// One printer: identity, connection type, device functions and flags.
//
// Devices are owned by the device manager (or a collection) that handed them
// out; callers never delete them, they give them back (CloseDevice,
// DestroyDevices). A device is used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "devicemanager/DeviceTypes.h"
#include "platform/utils/Progress.h"

namespace ZRDeviceManager {

class IDeviceFunction;
class IUSBDevice;
class INetworkDevice;
// Exists as a type only; no device implements it.
class IBluetoothDevice;

class IDevice {
public:
    // USB: the device node exists (connected or not). Network: a record file exists.
    virtual bool IsInstalled() const = 0;
    virtual bool IsOnline() const = 0;
    // Type in 1..8 and a function of that type exists.
    virtual bool HasFunction(DWORD type) const = 0;
    // HasFunction for any type of the list; an empty list gives false.
    virtual bool HasFunctionIn(const std::vector<DWORD>& types) const = 0;
    virtual bool HasBadDevNode() const = 0;
    virtual bool IsDriverMissing() const = 0;
    virtual const std::wstring& GetModelName() const = 0;
    virtual const std::wstring& GetSerialNumber() const = 0;
    virtual const std::wstring& GetContainerID() const = 0;
    // DeviceConnection_USB or DeviceConnection_Network.
    virtual DWORD GetConnectionType() const = 0;
    // Null out: DMError_InvalidArgument; otherwise DMError_NoInterface.
    virtual HRESULT QueryBluetoothDevice(IBluetoothDevice** out) = 0;
    virtual HRESULT QueryNetworkDevice(INetworkDevice** out) = 0;
    virtual HRESULT QueryUSBDevice(IUSBDevice** out) = 0;
    // The function of that type (the device keeps ownership), 0; none of that
    // type: DMError_NotSupported when the device has other functions, else
    // DMError_NotPresent; null out: DMError_InvalidArgument.
    virtual HRESULT GetFunction(DWORD type, IDeviceFunction** out) = 0;
    // Rebuilds the functions and flags from the current state of the system.
    virtual HRESULT Refresh(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT Install(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT Uninstall(ZRUtils::IProgress* progress, DWORD flags) = 0;
    // Network connections to this device use HTTPS.
    virtual bool IsSecure() const = 0;
    virtual void SetSecure(bool secure) = 0;
    virtual bool IsWSD() const = 0;

protected:
    // Deleted by its owner through the implementation class.
    virtual ~IDevice() = default;
};

}  // namespace ZRDeviceManager
