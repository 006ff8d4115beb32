#include "ConfigService.h"

#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

HRESULT CConfigService::GetInterface(IProductInfo** out, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterface");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigService::GetInterface(IProductStatusInfo** out, ZRUtils::IProgress*)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigService::GetInterface");
    if (out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;
    return zrLog.SetResult(E_NOTIMPL);
}

}  // namespace ZRDeviceModel
