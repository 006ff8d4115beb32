// Capability objects that only forward: Wi-Fi, network, proxy, cloud,
// firmware update, media handling and disk drive.
#include "CapabilityObjects.h"
#include "ServiceModelLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

// Keeps both the HTTP client and the adaptor for the capability objects that need both. Both null
// checks come before any assignment, so a null in either argument returns E_INVALIDARG with
// nothing kept.
HRESULT CHttpAdaptorHolder::Keep(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* dataAdaptor)
{
    if (client == nullptr || dataAdaptor == nullptr) return E_INVALIDARG;
    httpClient.Assign(client);
    // The adaptor is kept after the client; with both checked non-null above, this step always
    // runs once the client is assigned.
    Keep(dataAdaptor);
    return S_OK;
}

// Initialize of the objects that need the HTTP client and the adaptor.
#define ZR_KEEP_CLIENT_AND_ADAPTOR(Class)                                                      \
    HRESULT Class::Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* dataAdaptor) \
    {                                                                                          \
        ZR_LOG_SCOPE(L"ZRDeviceModel::" #Class "::Initialize");                                \
        return zrLog.SetResult(Keep(client, dataAdaptor));                                     \
    }

// Initialize of the objects that need the adaptor only.
#define ZR_KEEP_ADAPTOR(Class)                                                      \
    HRESULT Class::Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress*) \
    {                                                                               \
        ZR_LOG_SCOPE(L"ZRDeviceModel::" #Class "::Initialize");                     \
        if (dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);           \
        Keep(dataAdaptor);                                                          \
        return zrLog.SetResult(S_OK);                                               \
    }

// ZR_KEEP_ADAPTOR gives the Wi-Fi, network, proxy and media handling objects an Initialize that
// ignores the progress, makes no probe of the printer and refuses only a null adaptor, so unlike
// the consumable capability objects these never answer ConfigError_NotSupported from Initialize.
// The cloud object and both firmware update objects get theirs from ZR_KEEP_CLIENT_AND_ADAPTOR,
// which returns CHttpAdaptorHolder::Keep's result unchanged, so they need a non-null HTTP client
// as well.
ZR_KEEP_ADAPTOR(CWifiConfig)
ZR_CAPABILITY_FORWARD(CWifiConfig, IsWifiSupported, (bool& supported, ZRUtils::IProgress* progress),
                      (supported, progress))
ZR_CAPABILITY_FORWARD(CWifiConfig, IsWifiAdminDisabled, (bool& disabled, ZRUtils::IProgress* progress),
                      (disabled, progress))
HRESULT CWifiConfig::SearchForWifiNetworks(std::list<WifiNetworkRecord>& networks, const std::wstring& ssid,
                                           ZRUtils::IProgress* progress)
{
    // The ssid and the list are passed to the adaptor's GetWifiNetworks along with the caller's
    // progress. The list is not emptied here first, so what it holds afterwards depends on the
    // adaptor.
    ZR_LOG_SCOPE(L"ZRDeviceModel::CWifiConfig::SearchForWifiNetworks");
    return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.GetWifiNetworks(networks, ssid, progress); });
}
// The profile getter and setter, VSA codes, IP settings, proxy, cloud and firmware update calls
// below each name a class, a method, its parameter list and the argument list used for the call.
// CNetworkConfig::GetIPSettings comes in two overloads, one taking a set of port types and one a
// single port type.
ZR_CAPABILITY_FORWARD(CWifiConfig, GetActiveWifiProfile, (WifiProfileRecord & profile, ZRUtils::IProgress* progress),
                      (profile, progress))
ZR_CAPABILITY_FORWARD(CWifiConfig, SetActiveWifiProfile,
                      (const WifiProfileRecord& profile, ZRUtils::IProgress* progress), (profile, progress))
ZR_CAPABILITY_FORWARD(CWifiConfig, GetVsaCodes, (std::list<VsaCodeRecord> & codes, ZRUtils::IProgress* progress),
                      (codes, progress))

ZR_KEEP_ADAPTOR(CNetworkConfig)
ZR_CAPABILITY_FORWARD(CNetworkConfig, GetIPSettings,
                      (const std::set<LONG>& portTypes, std::list<AdapterIPSettings>& settings,
                       ZRUtils::IProgress* progress),
                      (portTypes, settings, progress))
ZR_CAPABILITY_FORWARD(CNetworkConfig, GetIPSettings,
                      (LONG portType, std::list<AdapterIPSettings>& settings, ZRUtils::IProgress* progress),
                      (portType, settings, progress))
ZR_CAPABILITY_FORWARD(CNetworkConfig, SetConfigMethod,
                      (const AdapterIPSettings& settings, ZRUtils::IProgress* progress), (settings, progress))

ZR_KEEP_ADAPTOR(CNetAppsConfig)
ZR_CAPABILITY_FORWARD(CNetAppsConfig, GetProxyInfo, (ProxyInfo & info, ZRUtils::IProgress* progress),
                      (info, progress))
ZR_CAPABILITY_FORWARD(CNetAppsConfig, SetProxyInfo, (const ProxyInfo& info, ZRUtils::IProgress* progress),
                      (info, progress))
ZR_CAPABILITY_FORWARD(CNetAppsConfig, IsProxySupported, (bool& supported, ZRUtils::IProgress* progress),
                      (supported, progress))

ZR_KEEP_CLIENT_AND_ADAPTOR(CQuenpostConfig)
ZR_CAPABILITY_FORWARD(CQuenpostConfig, IsAdminOptInSupported, (bool& supported, ZRUtils::IProgress* progress),
                      (supported, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, IsAdminOptInEnabled, (bool& enabled, ZRUtils::IProgress* progress),
                      (enabled, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, IsCloudRegistrationSupported,
                      (bool& registrationSupported, bool& optInSupported, ZRUtils::IProgress* progress),
                      (registrationSupported, optInSupported, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, IsRegisteredForCloudServices,
                      (bool& registered, bool readOptIn, bool& optInEnabled, std::wstring& printerId,
                       ZRUtils::IProgress* progress),
                      (registered, readOptIn, optInEnabled, printerId, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, RegisterForCloudServices,
                      (std::wstring & printerId, ZRUtils::IProgress* progress), (printerId, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, UserConsentState, (std::wstring & consent, ZRUtils::IProgress* progress),
                      (consent, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, SetUserConsent, (const std::wstring& consent, ZRUtils::IProgress* progress),
                      (consent, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, SetUserConsentSource,
                      (const std::wstring& source, ZRUtils::IProgress* progress), (source, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, SetUserConsentCollectedBy,
                      (const std::wstring& collectedBy, ZRUtils::IProgress* progress), (collectedBy, progress))
ZR_CAPABILITY_FORWARD(CQuenpostConfig, SetUserLocation, (LONG locationCode, ZRUtils::IProgress* progress),
                      (locationCode, progress))

ZR_KEEP_CLIENT_AND_ADAPTOR(CFWUpdateConfig)
ZR_CAPABILITY_FORWARD(CFWUpdateConfig, CheckWebFWUpdateAvailability,
                      (FWUpdateStateInfo & state, ZRUtils::IProgress* progress), (state, progress))
ZR_CAPABILITY_FORWARD(CFWUpdateConfig, StartWebFWDownload, (ZRUtils::IProgress * progress), (sessionUrl, progress))
ZR_CAPABILITY_FORWARD(CFWUpdateConfig, WaitForWebFWDownload,
                      (FWUpdateStateInfo & state, ZRUtils::IProgress* progress), (sessionUrl, state, progress))
ZR_CAPABILITY_FORWARD(CFWUpdateConfig, ResetWebFWUpdateStatus,
                      (FWUpdateStateInfo & state, ZRUtils::IProgress* progress), (state, progress))
ZR_CAPABILITY_FORWARD(CFWUpdateConfig, SetAutoWebFWUpdates, (bool enable, ZRUtils::IProgress* progress),
                      (enable, progress))
ZR_CAPABILITY_FORWARD(CFWUpdateConfig, WaitForFWUpdateInstallState,
                      (FWUpdateStateInfo & state, DWORD timeoutMs, DWORD pollIntervalMs,
                       ZRUtils::IProgress* progress),
                      (state, timeoutMs, pollIntervalMs, progress))

ZR_KEEP_CLIENT_AND_ADAPTOR(CWebFWUpdateKovrConfig)
ZR_CAPABILITY_FORWARD(CWebFWUpdateKovrConfig, CheckWebFWUpdateKovrAvailability,
                      (FWUpdateStateInfo & state, ZRUtils::IProgress* progress), (state, progress))
ZR_CAPABILITY_FORWARD(CWebFWUpdateKovrConfig, CheckFWUpdateKovrAvailability,
                      (FWUpdateConfigSwitches wanted, ZRUtils::IProgress* progress), (wanted, progress))
ZR_CAPABILITY_FORWARD(CWebFWUpdateKovrConfig, ResetWebFWUpdateKovrStatus,
                      (FWUpdateStateInfo & state, ZRUtils::IProgress* progress), (state, progress))

ZR_KEEP_ADAPTOR(CMediaHandlingConfig)
ZR_CAPABILITY_FORWARD(CMediaHandlingConfig, IsAdfandDuplexorSupported,
                      (bool& adf, bool& duplexer, ZRUtils::IProgress* progress), (adf, duplexer, progress))
HRESULT CMediaHandlingConfig::IsAdfandDuplexorIn(bool& adf, bool& duplexer, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CMediaHandlingConfig::IsAdfandDuplexorIn");
    return Forward(zrLog,
                   [&](CConfigDataAdaptor& a) { return a.IsAdfandDuplexorSupported(adf, duplexer, progress); });
}

// Unlike the other objects here, the disk drive object also stores the device pointer. The adaptor
// check comes first, so a null adaptor leaves both the device and the adaptor as they were.
HRESULT CDiskDriveInfo::Initialize(ZRDeviceManager::IDevice* newDevice, CConfigDataAdaptor* dataAdaptor)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CDiskDriveInfo::Initialize");
    if (dataAdaptor == nullptr) return zrLog.SetResult(E_INVALIDARG);
    // The device is stored without a null check; only the adaptor is required.
    device = newDevice;
    Keep(dataAdaptor);
    return zrLog.SetResult(S_OK);
}
ZR_CAPABILITY_FORWARD(CDiskDriveInfo, GetDiskDriveData, (DiskDriveData & data, ZRUtils::IProgress* progress),
                      (data, progress))
ZR_CAPABILITY_FORWARD(CDiskDriveInfo, GetDiskDriveConfig, (DiskDriveConfig & config, ZRUtils::IProgress* progress),
                      (config, progress))

}  // namespace ZRDeviceModel
