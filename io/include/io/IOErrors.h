// Result codes of the device I/O layer: the connections (0x83E8F4xx) and the
// HTTP client (0x83E8F5xx). Every failure of this subsystem is one of these,
// the cancellation code of the progress sinks, or a code passed through from
// the device manager as documented at the operation.
#pragma once

#include "platform/WinTypes.h"

namespace ZRIOStack {

// ---- Connections ------------------------------------------------------------
constexpr HRESULT IOError_Fail = MakeHResult(0x83E8F4FFu);                // any other failure
constexpr HRESULT IOError_Timeout = MakeHResult(0x83E8F4FEu);             // nothing moved before the deadline
constexpr HRESULT IOError_Cancelled = MakeHResult(0x83E8F4FDu);           // the progress sink asked to stop
constexpr HRESULT IOError_Busy = MakeHResult(0x83E8F4FCu);                // USB channel held by another user
constexpr HRESULT IOError_DeviceNotAvailable = MakeHResult(0x83E8F4FBu);  // device or function unavailable

// ---- HTTP client ------------------------------------------------------------
constexpr HRESULT HTTPError_InvalidCall = MakeHResult(0x83E8F5FEu);
constexpr HRESULT HTTPError_Fail = MakeHResult(0x83E8F5FFu);
constexpr HRESULT HTTPError_Timeout = MakeHResult(0x83E8F5FDu);
constexpr HRESULT HTTPError_OpenFail = MakeHResult(0x83E8F5FCu);
constexpr HRESULT HTTPError_CloseFail = MakeHResult(0x83E8F5FBu);
constexpr HRESULT HTTPError_IO_Read_Fail = MakeHResult(0x83E8F5FAu);
constexpr HRESULT HTTPError_IO_Write_Fail = MakeHResult(0x83E8F5F9u);
constexpr HRESULT HTTPError_OutOfMemory = MakeHResult(0x83E8F5F8u);
constexpr HRESULT HTTPError_NoLocation = MakeHResult(0x83E8F5F7u);   // redirect without "Location"
constexpr HRESULT HTTPError_BadLocation = MakeHResult(0x83E8F5F6u);  // "Location" or URI cannot be split
constexpr HRESULT HTTPError_ContentBufferFull = MakeHResult(0x83E8F5F5u);
constexpr HRESULT HTTPError_DeviceBusy = MakeHResult(0x83E8F5F4u);
constexpr HRESULT HTTPError_DeviceNotAvailable = MakeHResult(0x83E8F5F3u);

// Passed through unchanged from the USB connection's Open: the device has no
// function of the requested types installed.
constexpr HRESULT Error_DeviceNotInstalled = MakeHResult(0x83E8FFF4u);
// The cancellation code every layer passes on (same value as ZRUtils::ProgressError_Cancelled).
constexpr HRESULT Error_Cancelled = MakeHResult(0x83E8FFFEu);

}  // namespace ZRIOStack
