// Result codes of the configuration service.
#pragma once

#include "devicemodel/common/DeviceModelErrors.h"  // ConfigError_NotSupported
#include "platform/WinTypes.h"

namespace ZRDeviceModel {

// These are fixed codes built at compile time by MakeHResult; being constexpr, they can serve as
// case labels and in == checks.
constexpr HRESULT ConfigError_NoConnection = MakeHResult(0x83E8E8D6u);
constexpr HRESULT ConfigError_NoDocumentFactory = MakeHResult(0x83E8E8E3u);
constexpr HRESULT ConfigError_NoDataAdaptor = MakeHResult(0x83E8E8E4u);
constexpr HRESULT ConfigError_NoHttpClient = MakeHResult(0x83E8E8E6u);
constexpr HRESULT ConfigError_DocumentFactoryInit = MakeHResult(0x83E8E8E7u);
constexpr HRESULT ConfigError_NoDocumentCache = MakeHResult(0x83E8E8EBu);
constexpr HRESULT ConfigError_NoFileCache = MakeHResult(0x83E8E8ECu);
constexpr HRESULT ConfigError_NotInitialized = MakeHResult(0x83E8E8F9u);
constexpr HRESULT ConfigError_NoFunctionType = MakeHResult(0x83E8E8FCu);
// The job factory reports cancellation with DM_E_CANCELLED, not with this code.
constexpr HRESULT ConfigError_Cancelled = MakeHResult(0x83E8FFFEu);

}  // namespace ZRDeviceModel
