// The printer's settings areas: network adapters and Wi-Fi, proxy, cloud
// registration and usage-data consent, ink subscription, media handling and
// disk drive. Each operation builds its helper on the stack for the call.
#include "ConfigDataAdaptor.h"
#include "ServiceModelLog.h"
#include "devicemodel/configadaptors/IoMgmtDataAdaptorHelper.h"
#include "devicemodel/configadaptors/NetAppsDataAdaptorHelpers.h"
#include "devicemodel/configadaptors/QuenpostConfigDataAdaptorHelpers.h"
#include "devicemodel/configadaptors/SubscriptionMediaDiskHelpers.h"
#include "devicemodel/configadaptors/UsageDataCollectionSettingDataAdaptorHelper.h"
#include "io/IDeviceConnection.h"

// Forwards settings operations to per-area helpers. Each helper is built for a single call over
// the document cache, and helpers that change or poll the printer also get the HTTP client. Proxy,
// media-handling and subscription operations call their helper directly. Cloud registration,
// consent, I/O management and disk-drive operations go through AfterManifest with the area's
// Manifest value, and their helper runs inside the lambda with the step progress. The I/O
// management helper also receives the kept IoMgmt manifest. Wi-Fi searches change the connection's
// read timeout around the call and restore it afterwards.
ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

// 10 s is the read timeout applied for the duration of a Wi-Fi network search.
constexpr ULONG kWifiSearchReadTimeoutMs = 10000;

}  // namespace

// Helpers without a manifest ------------------------------------------------

HRESULT CConfigDataAdaptor::IsProxySupported(bool& supported, ZRUtils::IProgress* /*progress*/)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsProxySupported");
    // The caller's progress is ignored, and the helper receives nullptr instead.
    CNetAppsCapDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.IsProxySupported(supported, nullptr));
}

HRESULT CConfigDataAdaptor::GetProxyInfo(ProxyInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetProxyInfo");
    CNetAppsDynDataAdaptorHelper helper(m_cache.Get(), m_client.Get());
    return zrLog.SetResult(helper.GetProxyInfo(info, progress));
}

HRESULT CConfigDataAdaptor::SetProxyInfo(const ProxyInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetProxyInfo");
    CNetAppsDynDataAdaptorHelper helper(m_cache.Get(), m_client.Get());
    return zrLog.SetResult(helper.SetProxyInfo(info, progress));
}

HRESULT CConfigDataAdaptor::IsAdfandDuplexorSupported(bool& adf, bool& duplexer, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdfandDuplexorSupported");
    CMediaHandlingCapDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.IsAdfandDuplexorSupported(adf, duplexer, progress));
}

HRESULT CConfigDataAdaptor::IsSubscriptionActive(bool& active, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsSubscriptionActive");
    CInkSubscrioptionDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.IsSubscriptionActive(active, progress));
}

HRESULT CConfigDataAdaptor::IsAdvertismentEnabled(bool& enabled, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdvertismentEnabled");
    CInkSubscrioptionDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.IsAdvertismentEnabled(enabled, progress));
}

HRESULT CConfigDataAdaptor::GetInkSubcriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetInkSubcriptionInfo");
    CInkSubscrioptionDataAdaptorHelper helper(m_cache.Get());
    return zrLog.SetResult(helper.GetInkSubcriptionInfo(info, progress));
}

HRESULT CConfigDataAdaptor::GetCloudConnectioState(std::wstring& state, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCloudConnectioState");
    // This reads through the helper without a manifest step. GetInkSubscriptionInfo parses the
    // Quenpost manifest before calling it.
    CQuenpostConfigDynDataAdaptorHelper helper(m_cache.Get(), m_client.Get());
    return zrLog.SetResult(helper.GetCloudConnectioState(state, progress));
}

// Cloud service registration and usage-data consent ------------------------

#define ZR_CLOUD_CAP(call)                                                                      \
    zrLog.SetResult(AfterManifest(Manifest::Quenpost, progress, [&](ZRUtils::IProgress* step) { \
        CQuenpostConfigCapDataAdaptorHelper helper(m_cache.Get());                              \
        return helper.call;                                                                     \
    }))
// Each macro expands inside a method that has a variable named progress. The call expression may
// use step, which is the progress passed into the lambda. Capability reads get only the cache,
// while these dynamic reads and writes also get the client.
#define ZR_CLOUD_DYN(call)                                                                      \
    zrLog.SetResult(AfterManifest(Manifest::Quenpost, progress, [&](ZRUtils::IProgress* step) { \
        CQuenpostConfigDynDataAdaptorHelper helper(m_cache.Get(), m_client.Get());              \
        return helper.call;                                                                     \
    }))
// The consent setters below pass m_client to the helper method as well as to its constructor.
#define ZR_CONSENT(call)                                                                        \
    zrLog.SetResult(AfterManifest(Manifest::Quenpost, progress, [&](ZRUtils::IProgress* step) { \
        CUsageDataCollectionSettingDataAdaptorHelper helper(m_cache.Get(), m_client.Get());     \
        return helper.call;                                                                     \
    }))

HRESULT CConfigDataAdaptor::IsCloudRegistrationSupported(bool& registrationSupported, bool& optInSupported,
                                                         ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsCloudRegistrationSupported");
    return ZR_CLOUD_CAP(IsCloudRegistrationSupported(registrationSupported, optInSupported, step));
}

HRESULT CConfigDataAdaptor::IsAdminOptInSupported(bool& supported, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdminOptInSupported");
    return ZR_CLOUD_CAP(IsAdminOptInSupported(supported, step));
}

HRESULT CConfigDataAdaptor::IsAdminOptInEnabled(bool& enabled, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsAdminOptInEnabled");
    return ZR_CLOUD_DYN(IsAdminOptInEnabled(enabled, step));
}

HRESULT CConfigDataAdaptor::IsRegisteredForCloudServices(bool& registered, bool readOptIn, bool& optInEnabled,
                                                         std::wstring& printerId, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsRegisteredForCloudServices");
    return ZR_CLOUD_DYN(IsRegisteredForCloudServices(registered, readOptIn, optInEnabled, printerId, step));
}

HRESULT CConfigDataAdaptor::RegisterForCloudServices(std::wstring& printerId, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::RegisterForCloudServices");
    return ZR_CLOUD_DYN(RegisterForCloudServices(printerId, step));
}

HRESULT CConfigDataAdaptor::UserConsentState(std::wstring& consent, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::UserConsentState");
    return ZR_CONSENT(UserConsentState(consent, step));
}

HRESULT CConfigDataAdaptor::SetUserConsent(const std::wstring& consent, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsent");
    return ZR_CONSENT(SetUserConsentState(m_client.Get(), consent, step));
}

HRESULT CConfigDataAdaptor::SetUserConsentSource(const std::wstring& source, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsentSource");
    return ZR_CONSENT(SetUserConsentSource(m_client.Get(), source, step));
}

HRESULT CConfigDataAdaptor::SetUserConsentCollectedBy(const std::wstring& collectedBy, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserConsentCollectedBy");
    return ZR_CONSENT(SetUserConsentCollectedBy(m_client.Get(), collectedBy, step));
}

HRESULT CConfigDataAdaptor::SetUserLocation(LONG locationCode, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetUserLocation");
    return ZR_CONSENT(SetUserLocation(m_client.Get(), locationCode, step));
}

// I/O management and Wi-Fi ---------------------------------------------------

#define ZR_IO_MGMT(call)                                                                                \
    zrLog.SetResult(AfterManifest(Manifest::IoMgmt, progress, [&](ZRUtils::IProgress* step) {           \
        CIoMgmtDataAdaptorHelper helper(m_cache.Get(), m_client.Get(), KeptManifest(Manifest::IoMgmt)); \
        return helper.call;                                                                             \
    }))

// This method has no manifest step or log scope of its own. IsWifiSupported calls it from inside
// its own AfterManifest lambda.
HRESULT CConfigDataAdaptor::GetWifiPower(LONG& powerState, ZRUtils::IProgress* progress)
{
    CIoMgmtDataAdaptorHelper helper(m_cache.Get(), m_client.Get(), KeptManifest(Manifest::IoMgmt));
    return helper.GetWifiPower(powerState, progress);
}

HRESULT CConfigDataAdaptor::IsWifiSupported(bool& supported, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsWifiSupported");
    return zrLog.SetResult(AfterManifest(Manifest::IoMgmt, progress, [&](ZRUtils::IProgress* step) {
        LONG power = 0;
        const HRESULT hr = GetWifiPower(power, step);
        // supported is set only on success; on failure it keeps the caller's value. The power
        // state that was read is discarded.
        if (SUCCEEDED(hr)) supported = true;
        return hr;
    }));
}

HRESULT CConfigDataAdaptor::IsWifiAdminDisabled(bool& disabled, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::IsWifiAdminDisabled");
    return ZR_IO_MGMT(IsWifiAdminDisabled(disabled, step));
}

HRESULT CConfigDataAdaptor::GetWifiNetworks(std::list<WifiNetworkRecord>& networks, const std::wstring& ssid,
                                            ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetWifiNetworks");
    // A network search answers within 10 s; the manifest read takes its own time-out.
    ZRIOStack::IDeviceConnection* connection = Connection();
    const ULONG previous = connection != nullptr ? connection->GetReadTimeout() : 0;
    // The search timeout is set before the manifest step. A pending IoMgmt read, which is slow,
    // raises it to 30000 and returns it to 10000 before the search runs.
    if (connection != nullptr) connection->SetReadTimeout(kWifiSearchReadTimeoutMs);
    const HRESULT hr = ZR_IO_MGMT(GetWifiNetworks(networks, ssid, step));
    // The timeout saved before the call is restored whatever the call returned.
    if (connection != nullptr) connection->SetReadTimeout(previous);
    return hr;
}

HRESULT CConfigDataAdaptor::GetActiveWifiProfile(WifiProfileRecord& profile, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetActiveWifiProfile");
    return ZR_IO_MGMT(GetActiveWifiProfile(profile, step));
}

HRESULT CConfigDataAdaptor::SetActiveWifiProfile(const WifiProfileRecord& profile, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetActiveWifiProfile");
    return ZR_IO_MGMT(SetActiveWifiProfile(profile, step));
}

HRESULT CConfigDataAdaptor::GetVsaCodes(std::list<VsaCodeRecord>& codes, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetVsaCodes");
    return ZR_IO_MGMT(GetVsaCodes(codes, step));
}

HRESULT CConfigDataAdaptor::GetIPSettings(const std::set<LONG>& portTypes, std::list<AdapterIPSettings>& settings,
                                          ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetIPSettings");
    return ZR_IO_MGMT(GetIPSettings(portTypes, settings, step));
}

HRESULT CConfigDataAdaptor::GetIPSettings(LONG portType, std::list<AdapterIPSettings>& settings,
                                          ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetIPSettings");
    return ZR_IO_MGMT(GetIPSettings(portType, settings, step));
}

HRESULT CConfigDataAdaptor::SetConfigMethod(const AdapterIPSettings& settings, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::SetConfigMethod");
    return ZR_IO_MGMT(SetConfigMethod(settings, step));
}

// Disk drive -------------------------------------------------------------

HRESULT CConfigDataAdaptor::GetDiskDriveData(DiskDriveData& data, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetDiskDriveData");
    return zrLog.SetResult(AfterManifest(Manifest::DiskDrive, progress, [&](ZRUtils::IProgress* step) {
        CDiskDriveDataAdaptorHelper helper(m_cache.Get());
        return helper.GetDiskDriveData(data, step);
    }));
}

HRESULT CConfigDataAdaptor::GetDiskDriveConfig(DiskDriveConfig& config, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetDiskDriveConfig");
    // Supported reflects only whether Initialize found a disk-drive manifest path. When it did
    // not, the call succeeds without reading anything.
    config.Supported = m_diskDriveAnnounced;
    if (!m_diskDriveAnnounced) return zrLog.SetResult(S_OK);
    return zrLog.SetResult(AfterManifest(Manifest::DiskDrive, progress, [&](ZRUtils::IProgress* step) {
        CDiskDriveCapDataAdaptorHelper helper(m_cache.Get());
        // The record's current length is passed in to the helper. The value the helper leaves is
        // written back even when it fails.
        LONG length = config.MaxDeviceIdLength;
        const HRESULT hr = helper.GetDiskDriveConfig(length, step);
        config.MaxDeviceIdLength = length;
        return hr;
    }));
}

}  // namespace ZRDeviceModel
