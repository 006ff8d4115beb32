// The device manager: lists installed printers, opens one by identifier or by
// the friendly name of a function, finds network printers, and takes back
// every object it handed out. Objects handed out stay owned by the manager
// until they are given back through the matching operation.
//
// A manager is used by the thread that opened it.
#pragma once

#include <string>

#include "devicemanager/IDeviceDiscoveryCallback.h"
#include "devicemanager/IDevices.h"
#include "devicemanager/INetworkDevice.h"

namespace ZRDeviceManager {

class IDeviceManager {
public:
    // Always 1.
    virtual DWORD GetVersion() = 0;
    // `kinds`: DeviceKind_USB | DeviceKind_Network; must have a bit of 0x7.
    virtual HRESULT GetInstalledDevices(DWORD kinds, IDevices** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT DestroyDevices(IDevices* devices) = 0;
    virtual HRESULT DestroyDevices_Unfiltered(IDevices* devices) = 0;
    // By friendly name of a function of `functionType` (case ignored).
    virtual HRESULT OpenDevice(const wchar_t* friendlyName, DWORD functionType, IDevice** out,
                               ZRUtils::IProgress* progress) = 0;
    // By identifier (USB: serial number or spooler port "USBnnn"; "MYDUT").
    // `onlineOnly` skips device nodes that are not online (USB only).
    virtual HRESULT OpenDevice(const wchar_t* identifier, DWORD connectionType, IDevice** out,
                               ZRUtils::IProgress* progress, bool onlineOnly) = 0;
    virtual HRESULT CloseDevice(IDevice* device) = 0;
    virtual HRESULT FindNetworkDevice(const wchar_t* idOrAddress, INetworkDevice** out,
                                      IDeviceDiscoveryCallback* callback, bool byIdentifier) = 0;
    virtual HRESULT FindNetworkDevices(IDevices** out, IDevices** unfilteredOut,
                                       IDeviceDiscoveryCallback* callback) = 0;
    virtual HRESULT FindNetworkDevices(IDevices** out, IDeviceDiscoveryCallback* callback) = 0;
    virtual HRESULT GetModelNameFromFriendlyName(const wchar_t* friendlyName, DWORD functionType,
                                                 std::wstring& modelName) = 0;
    // Rebuilds the Plug-and-Play relation maps unconditionally.
    virtual void RefreshDevNodeCache(ZRUtils::IProgress* progress) = 0;
    // A device without that function gives 0 and leaves `friendlyName` as it was.
    virtual HRESULT GetFriendlyNameFromSerialNumber(std::wstring serialNumber, DWORD connectionType,
                                                    DWORD functionType, std::wstring& friendlyName) = 0;
    virtual ~IDeviceManager() = default;
};

}  // namespace ZRDeviceManager
