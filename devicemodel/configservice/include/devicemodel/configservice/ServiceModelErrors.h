// Result codes of the service registry and the service-model factory.
#pragma once

#include "platform/WinTypes.h"

namespace ZRDeviceModel {

// No factory is registered under the service id.
constexpr HRESULT ServiceError_NotRegistered = MakeHResult(0x83E8E8FDu);
// The new service object offers no IServiceModelBase.
constexpr HRESULT ServiceError_NoServiceInterface = MakeHResult(0x83E8E8FBu);
// Opening the device by its keys failed (the same code as a failed session).
constexpr HRESULT ServiceError_OpenDeviceFailed = MakeHResult(0x83E8E8FAu);
// The caller's progress answered stop.
constexpr HRESULT ServiceError_Cancelled = MakeHResult(0x83E8FFFEu);

}  // namespace ZRDeviceModel
