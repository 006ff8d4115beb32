// Result codes the settings helpers add to those of the document layer.
#pragma once

#include "platform/WinTypes.h"

namespace ZRDeviceModel {

// The printer offers no resource for the request, so nothing was sent
// (the configuration service's "not supported" code).
constexpr HRESULT ConfigAdaptorError_NotSent = MakeHResult(0x83E8FFF6u);
// A printer-side operation did not finish in time.
constexpr HRESULT ConfigAdaptorError_Timeout = MakeHResult(0x83E8FFF5u);

}  // namespace ZRDeviceModel
