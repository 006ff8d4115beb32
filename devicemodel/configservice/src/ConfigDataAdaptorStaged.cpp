// Operations whose document helpers are not built yet: each answers
// E_NOTIMPL.
#include "ConfigDataAdaptor.h"

#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

HRESULT CConfigDataAdaptor::ParseIoMgmtManifest(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseIoMgmtManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::ParseCalibrationManifest(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseCalibrationManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::ParseSubscriptionManifest(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseSubscriptionManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::ParseQuenpostManifest(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseQuenpostManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::ParseWebFWUpdateManifest(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseWebFWUpdateManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::ParseWebFWUpdateKovrManifest(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseWebFWUpdateKovrManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::ParseDiskDriveManifest(ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseDiskDriveManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetSubscriptionManifest(CManifestInformation& /*manifest*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSubscriptionManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetCalibrationManifest(CManifestInformation& /*manifest*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCalibrationManifest");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetPenAlignmentMode(LONG& /*mode*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenAlignmentMode");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetPenSlotDirectionality(LONG& /*direction*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenSlotDirectionality");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetSupportedConsumableCategories(std::set<LONG>& /*categories*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedConsumableCategories");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsAntiTheftSupported(bool& /*supported*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAntiTheftSupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetSupportedFrontPanelPages(std::set<int>& /*pages*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedFrontPanelPages");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetSupportedInternalPrintPages(std::set<int>& /*pages*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSupportedInternalPrintPages");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetConsumablesCount(LONG& /*count*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetConsumablesCount");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetInkSupplyCount(LONG& /*count*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyCount");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetPenCount(LONG& /*count*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPenCount");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetInkSupplyInfos(InkSupplyInfos& /*infos*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyInfos");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetPendingConsumableActions(std::vector<PendingConsumableAction>& /*actions*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetPendingConsumableActions");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetInkSupplyInfoAndActions(InkSupplyInfos& /*infos*/, std::vector<PendingConsumableAction>& /*actions*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSupplyInfoAndActions");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetConsumableActionAcknowledgmentPayload(const std::vector<ConsumableActionAcknowledgment>& /*actions*/, IXmlDocument** /*payload*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetConsumableActionAcknowledgmentPayload");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetExtendedWarrantyKey(std::wstring& /*key*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetExtendedWarrantyKey");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetAntiTheftMode(bool& /*enabled*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetAntiTheftMode");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetAntiTheftMode(bool /*enable*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetAntiTheftMode");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetShopForSuppliesXml(std::string& /*xml*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetShopForSuppliesXml");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetShopForSuppliesXml(const std::wstring& /*referrerType*/, const std::wstring& /*referrer*/, std::string& /*xml*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetShopForSuppliesXml");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetCumulativeInkUsage(std::vector<InkSupplyInfo>& /*supplies*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCumulativeInkUsage");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetCartridgeCounts(std::vector<CartridgeCountEntry>& /*counts*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCartridgeCounts");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetRegionResetInfo(RegionResetInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetRegionResetInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsProxySupported(bool& /*supported*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsProxySupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetProxyInfo(ProxyInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetProxyInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetProxyInfo(const ProxyInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetProxyInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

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

HRESULT CConfigDataAdaptor::GetInkSubscriptionInfo(InkSubscriptionInfo& /*info*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSubscriptionInfo");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsCloudRegistrationSupported(bool& /*registrationSupported*/, bool& /*optInSupported*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsCloudRegistrationSupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsAdminOptInSupported(bool& /*supported*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdminOptInSupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsAdminOptInEnabled(bool& /*enabled*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdminOptInEnabled");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsRegisteredForCloudServices(bool& /*registered*/, bool /*readOptIn*/, bool& /*optInEnabled*/, std::wstring& /*printerId*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsRegisteredForCloudServices");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::RegisterForCloudServices(std::wstring& /*printerId*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::RegisterForCloudServices");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::UserConsentState(std::wstring& /*consent*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::UserConsentState");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetUserConsent(const std::wstring& /*consent*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsent");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetUserConsentSource(const std::wstring& /*source*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsentSource");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetUserConsentCollectedBy(const std::wstring& /*collectedBy*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsentCollectedBy");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetUserLocation(LONG /*locationCode*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserLocation");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::CheckWebFWUpdateAvailability(FWUpdateStateInfo& /*state*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::CheckWebFWUpdateAvailability");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetAutoWebFWUpdates(bool /*enable*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetAutoWebFWUpdates");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::StartWebFWDownload(std::wstring& /*sessionUrl*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::StartWebFWDownload");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::WaitForWebFWDownload(std::wstring /*sessionUrl*/, FWUpdateStateInfo& /*state*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::WaitForWebFWDownload");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::ResetWebFWUpdateStatus(FWUpdateStateInfo& /*state*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ResetWebFWUpdateStatus");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::WaitForFWUpdateInstallState(FWUpdateStateInfo& /*state*/, DWORD /*timeoutMs*/, DWORD /*pollIntervalMs*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::WaitForFWUpdateInstallState");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::CheckWebFWUpdateKovrAvailability(FWUpdateStateInfo& /*state*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::CheckWebFWUpdateKovrAvailability");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::CheckFWUpdateKovrAvailability(FWUpdateConfigSwitches /*wanted*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::CheckFWUpdateKovrAvailability");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::ResetWebFWUpdateKovrStatus(FWUpdateStateInfo& /*state*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ResetWebFWUpdateKovrStatus");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsWifiSupported(bool& /*supported*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsWifiSupported");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::IsWifiAdminDisabled(bool& /*disabled*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsWifiAdminDisabled");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetWifiNetworks(std::list<WifiNetworkRecord>& /*networks*/, const std::wstring& /*ssid*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetWifiNetworks");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetActiveWifiProfile(WifiProfileRecord& /*profile*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetActiveWifiProfile");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetActiveWifiProfile(const WifiProfileRecord& /*profile*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetActiveWifiProfile");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetVsaCodes(std::list<VsaCodeRecord>& /*codes*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetVsaCodes");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetIPSettings(const std::set<LONG>& /*portTypes*/, std::list<AdapterIPSettings>& /*settings*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetIPSettings");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetIPSettings(LONG /*portType*/, std::list<AdapterIPSettings>& /*settings*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetIPSettings");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::SetConfigMethod(const AdapterIPSettings& /*settings*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetConfigMethod");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetDiskDriveData(DiskDriveData& /*data*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetDiskDriveData");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::GetDiskDriveConfig(DiskDriveConfig& /*config*/, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetDiskDriveConfig");
    return zrLog.SetResult(E_NOTIMPL);
}

HRESULT CConfigDataAdaptor::Initialize(ZRUtils::IProgress* progress)
{
    return CDataAdaptorImpl::Initialize(progress);
}

}  // namespace ZRDeviceModel
