// Result codes of the device I/O layer (listed in platform/ResultCodes.h): the
// connections (0x83E8F4xx) and the HTTP client (0x83E8F5xx). Every failure of
// this subsystem is one of these, the cancellation code of the progress sinks,
// or a code passed through from the device manager as documented at the
// operation.
#pragma once

#include "platform/ResultCodes.h"

namespace ZRIOStack {

using namespace ZRResult::IO;
// Passed through unchanged from the USB connection's Open: the device has no
// function of the requested types installed.
using ZRResult::Error_DeviceNotInstalled;
// The cancellation code every layer passes on.
using ZRResult::Error_Cancelled;

}  // namespace ZRIOStack
