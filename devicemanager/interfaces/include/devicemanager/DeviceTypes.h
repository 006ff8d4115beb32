// Small value types shared by every device-manager interface.
#pragma once

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

// Function types; the value is the index of a device's function table.
// 0 and values above 8 are never valid.
enum DeviceFunctionType : DWORD {
    DeviceFunction_REST = 1,        // Kovr resources over HTTP
    DeviceFunction_RESTWinUSB = 2,  // Kovr over the vendor USB interface
    DeviceFunction_Fax = 3,
    DeviceFunction_Scan = 4,
    DeviceFunction_Print = 5,      // raw print channel (firmware goes here)
    DeviceFunction_Storage = 6,    // USB mass-storage drive of the printer
    DeviceFunction_Reserved7 = 7,  // never created; only in the model-name order
    DeviceFunction_WinUSB = 8,     // vendor (WinUSB) interface
};
constexpr DWORD DeviceFunction_First = 1;
constexpr DWORD DeviceFunction_Last = 8;

// Connection types of devices (IDevice::GetConnectionType, OpenDevice by id).
// The same values as the I/O layer's connection types; 4 (test stub) names no
// device of this library.
enum DeviceConnection : DWORD {
    DeviceConnection_USB = 1,
    DeviceConnection_Network = 2,
    DeviceConnection_TestStub = 4,
};

// Kinds mask of IDeviceManager::GetInstalledDevices / CAllDevices.
constexpr DWORD DeviceKind_USB = 0x1;
constexpr DWORD DeviceKind_Network = 0x2;
constexpr DWORD DeviceKind_Mask = 0x7;  // a valid mask has a bit of this set

// Network type of a network device.
enum NetworkType : DWORD {
    NetworkType_Unknown = 0,
    NetworkType_Ethernet = 1,
    NetworkType_Wireless = 2,
};

// Progress codes the device manager reports to a caller's sink.
constexpr DWORD DeviceProgress_OpenDevice = 3;
constexpr DWORD DeviceProgress_RefreshDevice = 4;
constexpr DWORD DeviceProgress_InstallDevice = 5;
constexpr DWORD DeviceProgress_UninstallDevice = 6;
constexpr DWORD DeviceProgress_ListDevices = 8;

}  // namespace ZRDeviceManager
