// Result codes of the device-manager library. 0 is success; every failure of
// the library is one of these codes (or the cancellation code of the progress
// layer, ZRUtils::ProgressError_Cancelled, when a progress sink said stop).
#pragma once

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

// The device exists but the configuration excludes it ("USBID" / "ModelName").
constexpr HRESULT DMError_FilteredOut = MakeHResult(0x83E8FAEFu);
// A discovery search ended without any device.
constexpr HRESULT DMError_NothingFound = MakeHResult(0x83E8FAF0u);
// The discovery search itself failed.
constexpr HRESULT DMError_DiscoveryFailed = MakeHResult(0x83E8FAF1u);
// The library is not initialised; also an unexpected exception in some calls.
constexpr HRESULT DMError_NotInitialized = MakeHResult(0x83E8FAF2u);
// A registry value or printer-data value does not exist.
constexpr HRESULT DMError_ValueNotFound = MakeHResult(0x83E8FAF3u);
// A registry value or printer-data value has another type than asked for.
constexpr HRESULT DMError_WrongValueType = MakeHResult(0x83E8FAF4u);
// Done; takes full effect only after a restart of the computer.
constexpr HRESULT DMError_RestartRequired = MakeHResult(0x83E8FAF5u);
// Missing/empty argument, index out of range, unknown object handed back,
// a device node that is no printer of interest.
constexpr HRESULT DMError_InvalidArgument = MakeHResult(0x83E8FAF7u);
// The device has functions but none of the asked type; cannot be installed.
constexpr HRESULT DMError_NotSupported = MakeHResult(0x83E8FAF8u);
// The device does not implement the asked interface.
constexpr HRESULT DMError_NoInterface = MakeHResult(0x83E8FAF9u);
// Access denied; also a printer driver still in use after every retry.
constexpr HRESULT DMError_AccessDenied = MakeHResult(0x83E8FAFAu);
// The device has no function at all / is not installed / node does not exist.
constexpr HRESULT DMError_NotPresent = MakeHResult(0x83E8FAFBu);
// Installing a device that is installed already.
constexpr HRESULT DMError_AlreadyInstalled = MakeHResult(0x83E8FAFCu);
// No device, device node, port, printer or driver matches.
constexpr HRESULT DMError_NotFound = MakeHResult(0x83E8FAFDu);
// Memory could not be allocated.
constexpr HRESULT DMError_OutOfMemory = MakeHResult(0x83E8FAFEu);
// Any other failure of the system.
constexpr HRESULT DMError_Unexpected = MakeHResult(0x83E8FAFFu);

}  // namespace ZRDeviceManager
