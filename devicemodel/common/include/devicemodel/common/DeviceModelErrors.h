// Result codes of the device document layer and the configuration service
// (listed in platform/ResultCodes.h).
#pragma once

#include "platform/ResultCodes.h"
#include "platform/WinTypes.h"

namespace ZRDeviceModel {

using namespace ZRResult::DeviceModel;
// The layer's names of shared codes.
constexpr HRESULT DM_E_CANCELLED = ZRResult::Error_Cancelled;
constexpr HRESULT DM_E_SESSION_BUSY = ZRResult::Error_DeviceBusy;
constexpr HRESULT ConfigError_NotSupported = ZRResult::Error_NotSupported;
using ZRResult::Error_OperationTimeout;

// HTTP statuses of writes outside 200..206: the HTTP facility form.
constexpr HRESULT HttpStatusResult(int status)
{
    return MakeHResult(0x80190000u + static_cast<unsigned>(status));
}
constexpr bool IsHttpStatusResult(HRESULT hr)
{
    return (static_cast<unsigned>(hr) & 0xFFFF0000u) == 0x80190000u;
}
constexpr int HttpStatusOf(HRESULT hr)
{
    return static_cast<int>(static_cast<unsigned>(hr) & 0xFFFFu);
}

}  // namespace ZRDeviceModel
