// Operations whose document helpers are not built yet: each answers
// E_NOTIMPL.
#include "ConfigDataAdaptor.h"

#include "ServiceModelLog.h"

// Log lines from the scopes below go to the configuration service's log module.
ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

// The output flag is never written, so a caller must check the returned code before reading
// `supported`.
HRESULT CConfigDataAdaptor::IsProxySupported(bool& /*supported*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsProxySupported");
    // Each method here returns E_NOTIMPL through the scope's SetResult, so the scope's trace
    // carries the same code the caller gets.
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetProxyInfo(ProxyInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetProxyInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

// The given proxy settings are not read, and nothing is sent to the device.
HRESULT CConfigDataAdaptor::SetProxyInfo(const ProxyInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetProxyInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

// Neither `adf` nor `duplexer` is assigned; both keep whatever the caller put in them.
HRESULT CConfigDataAdaptor::IsAdfandDuplexorSupported(bool& /*adf*/, bool& /*duplexer*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdfandDuplexorSupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsSubscriptionActive(bool& /*active*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsSubscriptionActive");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsAdvertismentEnabled(bool& /*enabled*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdvertismentEnabled");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetInkSubcriptionInfo(InkSubscriptionInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSubcriptionInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

// `state` is left as the caller passed it, whether or not it was empty.
HRESULT CConfigDataAdaptor::GetCloudConnectioState(std::wstring& /*state*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCloudConnectioState");
    return zrLog.SetResult(E_NOTIMPL);
}

// `powerState` is not assigned; a caller that ignores the E_NOTIMPL reads its own initial value.
HRESULT CConfigDataAdaptor::GetWifiPower(LONG& /*powerState*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetWifiPower");
    return zrLog.SetResult(E_NOTIMPL);
}

}  // namespace ZRDeviceModel
