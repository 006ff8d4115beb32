// Operations behind an interface manifest (cloud, I/O management, disk
// drive) and the operations that combine several helpers
// into one record (region reset, ink subscription).
#include "ConfigDataAdaptor.h"
#include "ServiceModelLog.h"
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"
#include "io/IDeviceConnection.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

constexpr ULONG kWifiSearchReadTimeoutMs = 10000;

// The configuration helper behind these operations is not built yet.
HRESULT HelperNotBuilt(ZRUtils::IProgress* /*progress*/)
{
    return E_NOTIMPL;
}

bool IsInkSupply(const InkSupplyInfo& supply)
{
    return supply.ConsumableType == ConsumableTypes::Ink || supply.ConsumableType == ConsumableTypes::InkCartridge ||
           supply.ConsumableType == ConsumableTypes::IntroInkSupply ||
           supply.ConsumableType == ConsumableTypes::IntroInkCartridge;
}

}  // namespace

#define ZR_AFTER_MANIFEST(parse) \
    zrLog.SetResult(AfterManifest(&CConfigDataAdaptor::parse, progress, HelperNotBuilt))

// Cloud service registration and usage-data consent ------------------------

HRESULT CConfigDataAdaptor::IsCloudRegistrationSupported(bool& /*registrationSupported*/, bool& /*optInSupported*/,
                                                         ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsCloudRegistrationSupported");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::IsAdminOptInSupported(bool& /*supported*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdminOptInSupported");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::IsAdminOptInEnabled(bool& /*enabled*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdminOptInEnabled");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::IsRegisteredForCloudServices(bool& /*registered*/, bool /*readOptIn*/,
                                                         bool& /*optInEnabled*/, std::wstring& /*printerId*/,
                                                         ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsRegisteredForCloudServices");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::RegisterForCloudServices(std::wstring& /*printerId*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::RegisterForCloudServices");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::UserConsentState(std::wstring& /*consent*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::UserConsentState");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::SetUserConsent(const std::wstring& /*consent*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsent");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::SetUserConsentSource(const std::wstring& /*source*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsentSource");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::SetUserConsentCollectedBy(const std::wstring& /*collectedBy*/,
                                                      ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsentCollectedBy");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

HRESULT CConfigDataAdaptor::SetUserLocation(LONG /*locationCode*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserLocation");
    return ZR_AFTER_MANIFEST(ParseQuenpostManifest);
}

// I/O management and Wi-Fi --------------------------------------------------

HRESULT CConfigDataAdaptor::IsWifiSupported(bool& supported, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsWifiSupported");
    return zrLog.SetResult(AfterManifest(&CConfigDataAdaptor::ParseIoMgmtManifest, progress,
                                         [&](ZRUtils::IProgress* step) {
                                             LONG power = 0;
                                             const HRESULT hr = GetWifiPower(power, step);
                                             if (SUCCEEDED(hr))
                                                 supported = true;
                                             return hr;
                                         }));
}

HRESULT CConfigDataAdaptor::IsWifiAdminDisabled(bool& /*disabled*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsWifiAdminDisabled");
    return ZR_AFTER_MANIFEST(ParseIoMgmtManifest);
}

HRESULT CConfigDataAdaptor::GetWifiNetworks(std::list<WifiNetworkRecord>& /*networks*/, const std::wstring& /*ssid*/,
                                            ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetWifiNetworks");
    // A network search answers within 10 s; the manifest read takes its own time-out.
    ZRIOStack::IDeviceConnection* connection = Connection();
    const ULONG previous = connection != nullptr ? connection->GetReadTimeout() : 0;
    if (connection != nullptr)
        connection->SetReadTimeout(kWifiSearchReadTimeoutMs);
    const HRESULT hr = AfterManifest(&CConfigDataAdaptor::ParseIoMgmtManifest, progress, HelperNotBuilt);
    if (connection != nullptr)
        connection->SetReadTimeout(previous);
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::GetActiveWifiProfile(WifiProfileRecord& /*profile*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetActiveWifiProfile");
    return ZR_AFTER_MANIFEST(ParseIoMgmtManifest);
}

HRESULT CConfigDataAdaptor::SetActiveWifiProfile(const WifiProfileRecord& /*profile*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetActiveWifiProfile");
    return ZR_AFTER_MANIFEST(ParseIoMgmtManifest);
}

HRESULT CConfigDataAdaptor::GetVsaCodes(std::list<VsaCodeRecord>& /*codes*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetVsaCodes");
    return ZR_AFTER_MANIFEST(ParseIoMgmtManifest);
}

HRESULT CConfigDataAdaptor::GetIPSettings(const std::set<LONG>& /*portTypes*/,
                                          std::list<AdapterIPSettings>& /*settings*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetIPSettings");
    return ZR_AFTER_MANIFEST(ParseIoMgmtManifest);
}

HRESULT CConfigDataAdaptor::GetIPSettings(LONG /*portType*/, std::list<AdapterIPSettings>& /*settings*/,
                                          ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetIPSettings");
    return ZR_AFTER_MANIFEST(ParseIoMgmtManifest);
}

HRESULT CConfigDataAdaptor::SetConfigMethod(const AdapterIPSettings& /*settings*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetConfigMethod");
    return ZR_AFTER_MANIFEST(ParseIoMgmtManifest);
}

// Disk drive -------------------------------------------------------------

HRESULT CConfigDataAdaptor::GetDiskDriveData(DiskDriveData& /*data*/, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetDiskDriveData");
    return ZR_AFTER_MANIFEST(ParseDiskDriveManifest);
}

HRESULT CConfigDataAdaptor::GetDiskDriveConfig(DiskDriveConfig& config, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetDiskDriveConfig");
    config.Supported = m_diskDriveAnnounced;
    if (!m_diskDriveAnnounced)
        return zrLog.SetResult(S_OK);
    return ZR_AFTER_MANIFEST(ParseDiskDriveManifest);
}

// Records combined from several helpers -----------------------------------

HRESULT CConfigDataAdaptor::GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetRegionResetInfo");
    HRESULT hr;
    {
        CProductConfigDynDataAdaptorHelper helper(m_cache);
        hr = helper.GetRegionResetInfo(info, progress);
    }
    if (FAILED(hr))
        return zrLog.SetResult(hr);
    info.SupplyIdentifiers.clear();
    info.SupplyColors.clear();
    InkSupplyInfos supplies;
    hr = GetInkSupplyInfos(supplies, progress);
    for (const InkSupplyInfo& supply : supplies.Supplies) {
        if (!IsInkSupply(supply))
            continue;
        if (supply.FamilyName == L"TIJ2") {
            info.Tij2 = true;
            info.SupplyIdentifiers.push_back(supply.ConsumableId);
        } else {
            info.SupplyIdentifiers.push_back(supply.SerialNumber);
        }
        info.SupplyColors.push_back(supply.Color);
    }
    const HRESULT pageResult = GatherPageCount(info.PageCount, progress);
    if (FAILED(pageResult))
        ZR_LOG(ZRLogging::LOG_WARNING, L"Failed to get the page count value from productUsageDyn hr= %08x",
               static_cast<unsigned>(pageResult));
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::GetInkSubscriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSubscriptionInfo");
    // Each part is read whatever the previous one gave.
    GetInkSubcriptionInfo(info, progress);
    LONGLONG pageCount = 0;
    GatherPageCount(pageCount, progress);
    info.PageCount = static_cast<LONG>(static_cast<std::uint32_t>(pageCount));
    GatherSubscriptionPageCountAndPPPCOunt(info.SubscriptionPageCount, info.PppCount, progress);
    ParseQuenpostManifest(progress);
    GetCloudConnectioState(info.ConnectionState, progress);
    InkSupplyInfos supplies;
    const HRESULT hr = GetInkSupplyInfos(supplies, progress);
    info.SupplySubscriptionStates.clear();
    info.SupplyColors.clear();
    for (const InkSupplyInfo& supply : supplies.Supplies) {
        if (!IsInkSupply(supply))
            continue;
        info.SupplySubscriptionStates.push_back(supply.IsSubscription);
        info.SupplyColors.push_back(supply.Color);
    }
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
