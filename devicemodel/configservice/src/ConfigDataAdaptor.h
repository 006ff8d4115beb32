// The configuration service's data adaptor: one per service instance, over
// the session's document cache and HTTP client. It reads the printer's
// discovery tree, registers the resources every operation may need, reads an
// interface's manifest on first use and registers the resources it
// describes, and forwards each configuration operation to the adaptor helper
// of its document, built on the stack for the call.
//
// Paths learnt from manifests go to the printer's own table of announced
// paths (IXmlDocumentCache::ResourceUris), never to a process-wide one.
// Operations run on the caller's thread and are not locked.
#pragma once

#include <list>
#include <set>
#include <string>
#include <vector>

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/DataAdaptor.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/common/ManifestInformation.h"
#include "devicemodel/common/ProductStatusDynDataAdaptorHelper.h"

namespace ZRDeviceModel {

struct RegionResetInfo;

class CConfigDataAdaptor : public CDataAdaptorImpl {
public:
    CConfigDataAdaptor(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client);
    ~CConfigDataAdaptor() override;

    // The session's document cache (no reference added): its table holds the
    // paths this printer announced, which PUT targets are taken from.
    IXmlDocumentCache* GetDocumentCache() const noexcept { return m_cache.Get(); }

    // Discovery tree, then the resources the tree may leave out.
    HRESULT Initialize(ZRUtils::IProgress* progress) override;

    // Stores the path the manifest gives for the key of `resourceType` and
    // registers the resource; with several descriptions the first one that
    // accepts `requiredVerb` (0: none chosen) gives the path.
    HRESULT RegisterManifestResource(const CManifestInformation& manifest, const std::wstring& resourceType,
                                     LONG requiredVerb);

    // A resource an interface manifest provides: key, the verb that picks
    // among several paths (0 none), the name used in failure lines.
    struct ManifestResource {
        const wchar_t* key;
        LONG requiredVerb;
        const wchar_t* name;
    };
    // One interface manifest (ConfigDataAdaptorManifests.cpp).
    struct ManifestRow;

    // The interface manifests, each read once per session (until it is read
    // or absent for good). The I/O, calibration and subscription manifests
    // are kept, and one that turned out empty answers 0x83E8E8FB.
    enum class Manifest { IoMgmt, Calibration, Subscription, Quenpost, WebFWUpdate, WebFWUpdateKovr, DiskDrive };
    HRESULT ParseManifest(Manifest which, ZRUtils::IProgress* progress);
    HRESULT GetSubscriptionManifest(CManifestInformation& manifest, ZRUtils::IProgress* progress);
    HRESULT GetCalibrationManifest(CManifestInformation& manifest, ZRUtils::IProgress* progress);

    // Consumable capabilities.
    HRESULT GetPenAlignmentMode(LONG& mode, ZRUtils::IProgress* progress);
    HRESULT GetPenSlotDirectionality(LONG& direction, ZRUtils::IProgress* progress);
    HRESULT GetSupportedConsumableCategories(std::set<LONG>& categories, ZRUtils::IProgress* progress);
    HRESULT IsAntiTheftSupported(bool& supported, ZRUtils::IProgress* progress);

    // Internal printing.
    HRESULT GetSupportedFrontPanelPages(std::set<int>& pages, ZRUtils::IProgress* progress);
    HRESULT GetSupportedInternalPrintPages(std::set<int>& pages, ZRUtils::IProgress* progress);

    // Consumables state and actions.
    HRESULT GetConsumablesCount(LONG& count, ZRUtils::IProgress* progress);
    HRESULT GetInkSupplyCount(LONG& count, ZRUtils::IProgress* progress);
    HRESULT GetPenCount(LONG& count, ZRUtils::IProgress* progress);
    HRESULT GetInkSupplyInfos(InkSupplyInfos& infos, ZRUtils::IProgress* progress);
    HRESULT GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions, ZRUtils::IProgress* progress);
    HRESULT GetInkSupplyInfoAndActions(InkSupplyInfos& infos, std::vector<PendingConsumableAction>& actions,
                                       ZRUtils::IProgress* progress);
    HRESULT GetConsumableActionAcknowledgmentPayload(const std::vector<ConsumableActionAcknowledgment>& actions,
                                                     IXmlDocument** payload);
    HRESULT GetExtendedWarrantyKey(std::wstring& key, ZRUtils::IProgress* progress);
    HRESULT GetAntiTheftMode(bool& enabled, ZRUtils::IProgress* progress);
    HRESULT SetAntiTheftMode(bool enable, ZRUtils::IProgress* progress);

    // Shop for supplies (the document's bytes as the printer serves them).
    HRESULT GetShopForSuppliesXml(std::string& xml, ZRUtils::IProgress* progress);
    HRESULT GetShopForSuppliesXml(const std::wstring& referrerType, const std::wstring& referrer, std::string& xml,
                                  ZRUtils::IProgress* progress);

    // Status and alerts.
    HRESULT GetStatusAndAlerts(std::vector<DeviceStatus>& statuses, AlertTable& alerts, ZRUtils::IProgress* progress);
    HRESULT GetStatus(std::vector<DeviceStatus>& statuses, ZRUtils::IProgress* progress);
    HRESULT GetAlerts(AlertTable& alerts, ZRUtils::IProgress* progress);
    HRESULT GetAlertActionAcknowledgmentPayload(const std::vector<DeviceAlertAction>& actions,
                                                IXmlDocument** payload);

    // Product usage.
    HRESULT GetCumulativeInkUsage(std::vector<InkSupplyInfo>& supplies, ZRUtils::IProgress* progress);
    HRESULT GetCartridgeCounts(std::vector<CartridgeCountEntry>& counts, ZRUtils::IProgress* progress);

    // Product configuration.
    HRESULT GetAutoOff(LONG& code, ZRUtils::IProgress* progress);
    HRESULT SetAutoOff(LONG code, ZRUtils::IProgress* progress);
    HRESULT GetOobePhase(LONG& code, ZRUtils::IProgress* progress);
    HRESULT SetWOOBEState(ZRUtils::IProgress* progress);
    HRESULT GetCountryAndRegionName(LONG& code, std::wstring& name, ZRUtils::IProgress* progress);
    HRESULT SetCountryAndRegionName(const std::wstring& name, ZRUtils::IProgress* progress);
    HRESULT GetDeviceLanguage(std::wstring& language, ZRUtils::IProgress* progress);
    HRESULT SetDeviceLanguage(const std::wstring& language, ZRUtils::IProgress* progress);
    HRESULT ResetRegion(const std::wstring& region, ZRUtils::IProgress* progress);
    HRESULT GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress);

    // Product configuration capabilities.
    HRESULT IsAutoOffSupported(bool& supported, ZRUtils::IProgress* progress);
    HRESULT GetSupportedIntervals(std::set<LONG>& intervals, ZRUtils::IProgress* progress);
    HRESULT GetSupportedCountryAndRegionNames(std::list<std::wstring>& names, ZRUtils::IProgress* progress);
    HRESULT GetSupportedLanguages(std::list<std::wstring>& languages, ZRUtils::IProgress* progress);

    // Proxy settings.
    HRESULT IsProxySupported(bool& supported, ZRUtils::IProgress* progress);
    HRESULT GetProxyInfo(ProxyInfo& info, ZRUtils::IProgress* progress);
    HRESULT SetProxyInfo(const ProxyInfo& info, ZRUtils::IProgress* progress);

    // Media handling.
    HRESULT IsAdfandDuplexorSupported(bool& adf, bool& duplexer, ZRUtils::IProgress* progress);

    // Ink subscription.
    HRESULT IsSubscriptionActive(bool& active, ZRUtils::IProgress* progress);
    HRESULT IsAdvertismentEnabled(bool& enabled, ZRUtils::IProgress* progress);
    HRESULT GetInkSubscriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress);

    // Cloud service registration and usage-data consent.
    HRESULT IsCloudRegistrationSupported(bool& registrationSupported, bool& optInSupported,
                                         ZRUtils::IProgress* progress);
    HRESULT IsAdminOptInSupported(bool& supported, ZRUtils::IProgress* progress);
    HRESULT IsAdminOptInEnabled(bool& enabled, ZRUtils::IProgress* progress);
    HRESULT IsRegisteredForCloudServices(bool& registered, bool readOptIn, bool& optInEnabled,
                                         std::wstring& printerId, ZRUtils::IProgress* progress);
    HRESULT RegisterForCloudServices(std::wstring& printerId, ZRUtils::IProgress* progress);
    HRESULT UserConsentState(std::wstring& consent, ZRUtils::IProgress* progress);
    HRESULT SetUserConsent(const std::wstring& consent, ZRUtils::IProgress* progress);
    HRESULT SetUserConsentSource(const std::wstring& source, ZRUtils::IProgress* progress);
    HRESULT SetUserConsentCollectedBy(const std::wstring& collectedBy, ZRUtils::IProgress* progress);
    HRESULT SetUserLocation(LONG locationCode, ZRUtils::IProgress* progress);

    // Web firmware update.
    HRESULT CheckWebFWUpdateAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    HRESULT SetAutoWebFWUpdates(bool enable, ZRUtils::IProgress* progress);
    HRESULT StartWebFWDownload(std::wstring& sessionUrl, ZRUtils::IProgress* progress);
    HRESULT WaitForWebFWDownload(std::wstring sessionUrl, FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    HRESULT ResetWebFWUpdateStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    HRESULT WaitForFWUpdateInstallState(FWUpdateStateInfo& state, DWORD timeoutMs, DWORD pollIntervalMs,
                                        ZRUtils::IProgress* progress);

    // Firmware update of the Kovr flavour.
    HRESULT CheckWebFWUpdateKovrAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress);
    HRESULT CheckFWUpdateKovrAvailability(FWUpdateConfigSwitches wanted, ZRUtils::IProgress* progress);
    HRESULT ResetWebFWUpdateKovrStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress);

    // I/O management and Wi-Fi.
    HRESULT IsWifiSupported(bool& supported, ZRUtils::IProgress* progress);
    HRESULT IsWifiAdminDisabled(bool& disabled, ZRUtils::IProgress* progress);
    HRESULT GetWifiNetworks(std::list<WifiNetworkRecord>& networks, const std::wstring& ssid,
                            ZRUtils::IProgress* progress);
    HRESULT GetActiveWifiProfile(WifiProfileRecord& profile, ZRUtils::IProgress* progress);
    HRESULT SetActiveWifiProfile(const WifiProfileRecord& profile, ZRUtils::IProgress* progress);
    HRESULT GetVsaCodes(std::list<VsaCodeRecord>& codes, ZRUtils::IProgress* progress);
    HRESULT GetIPSettings(const std::set<LONG>& portTypes, std::list<AdapterIPSettings>& settings,
                          ZRUtils::IProgress* progress);
    HRESULT GetIPSettings(LONG portType, std::list<AdapterIPSettings>& settings, ZRUtils::IProgress* progress);
    HRESULT SetConfigMethod(const AdapterIPSettings& settings, ZRUtils::IProgress* progress);

    // Disk drive.
    HRESULT GetDiskDriveData(DiskDriveData& data, ZRUtils::IProgress* progress);
    HRESULT GetDiskDriveConfig(DiskDriveConfig& config, ZRUtils::IProgress* progress);

private:
    // Reads one interface manifest (the row's fallback type when its type is
    // not registered) and registers its resources; `done` is set when the
    // manifest was read or is absent for good.
    HRESULT ReadInterfaceManifest(const ManifestRow& row, CManifestInformation& info, bool& done,
                                  ZRUtils::IProgress* progress);

    // Parses the interface's manifest in the first of two steps and runs
    // `forward` with the second.
    template <class Forward>
    HRESULT AfterManifest(Manifest which, ZRUtils::IProgress* progress, Forward forward);

    ZRIOStack::IDeviceConnection* Connection() const;

    // After the manifest of the flavour, `call(helper, progress)` with the
    // flavour's firmware-update helper built for the call.
    template <class Call>
    HRESULT WithWebFWUpdateHelper(ZRUtils::IProgress* progress, Call call);
    template <class Call>
    HRESULT WithKovrFWUpdateHelper(ZRUtils::IProgress* progress, Call call);

    // Usage figures of the product usage helper.
    HRESULT GatherPageCount(LONGLONG& pageCount, ZRUtils::IProgress* progress);
    HRESULT GatherSubscriptionPageCountAndPPPCOunt(LONGLONG& subscriptionPageCount, LONG& pppCount,
                                                   ZRUtils::IProgress* progress);
    // Single reads that the combined records and the Wi-Fi check build on.
    HRESULT GetInkSubcriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress);
    HRESULT GetCloudConnectioState(std::wstring& state, ZRUtils::IProgress* progress);
    HRESULT GetWifiPower(LONG& powerState, ZRUtils::IProgress* progress);

    struct ManifestState {
        bool pending = true;
        CManifestInformation kept;
    };
    ManifestState m_manifests[static_cast<int>(Manifest::DiskDrive) + 1];
    const CManifestInformation& KeptManifest(Manifest which) const
    {
        return m_manifests[static_cast<int>(which)].kept;
    }
    bool m_diskDriveAnnounced = false;
};

template <class Forward>
HRESULT CConfigDataAdaptor::AfterManifest(Manifest which, ZRUtils::IProgress* progress, Forward forward)
{
    ZRUtils::CProgressAggregator aggregator(progress, 2);
    HRESULT hr = ParseManifest(which, &aggregator);
    if (FAILED(hr)) return hr;
    if (!aggregator.Step(0)) return DM_E_CANCELLED;
    return forward(static_cast<ZRUtils::IProgress*>(&aggregator));
}

}  // namespace ZRDeviceModel
