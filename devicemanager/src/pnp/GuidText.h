// GUID texts of the device tree: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

// Upper-case braced text.
std::wstring GuidToText(const GUID& guid);
// Reads "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}"; all 11 fields must be read.
bool TextToGuid(const std::wstring& text, GUID& guid);
bool SameGuid(const GUID& a, const GUID& b);

// Setup classes and device-interface classes the device manager reads.
namespace KnownGuids {
extern const GUID ClassPrinter;
extern const GUID ClassImage;
extern const GUID ClassUSB;
extern const GUID ClassUSBDevice;
extern const GUID ClassDiskDrive;
extern const GUID InterfaceUsbPrint;
extern const GUID InterfaceImage;
extern const GUID InterfaceWinUsb1;
extern const GUID InterfaceWinUsb2;
extern const GUID InterfaceWinUsb3;
extern const GUID InterfaceVolume;
extern const GUID InterfaceDisk;
}  // namespace KnownGuids

}  // namespace ZRDeviceManager
