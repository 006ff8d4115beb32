// Capability objects over the product-configuration documents: country or
// region and language, the out-of-box state, auto-off, region reset and the
// configuration capabilities. Each holds the service's configuration data
// adaptor (one reference) and forwards to it.
#pragma once

#include "ConfigDataAdaptor.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "io/IHTTPClient.h"
#include "platform/logging/CLogFunction.h"
#include "platform/utils/Ref.h"

// Defines an operation that forwards its arguments to the adaptor operation
// of the same name.
#define ZR_CAPABILITY_FORWARD(Class, Operation, Parameters, Arguments)                       \
    HRESULT Class::Operation Parameters                                                      \
    {                                                                                        \
        ZR_LOG_SCOPE(L"ZRDeviceModel::" #Class "::" #Operation);                             \
        return Forward(zrLog, [&](CConfigDataAdaptor& a) { return a.Operation Arguments; }); \
    }

namespace ZRDeviceModel {

// The adaptor every capability object holds; 0x83E8E8F9 from an operation
// of an object that holds none.
class CAdaptorHolder {
public:
    CAdaptorHolder() = default;
    // Virtual, so an object destroyed through the holder still destroys its held adaptor
    // reference.
    virtual ~CAdaptorHolder() = default;
    // Copying is deleted, so the adaptor reference an object holds is never shared with a copy.
    CAdaptorHolder(const CAdaptorHolder&) = delete;
    CAdaptorHolder& operator=(const CAdaptorHolder&) = delete;

protected:
    // Initialize calls this once its own argument checks pass.
    void Keep(CConfigDataAdaptor* dataAdaptor);
    // The shape of every forwarding operation.
    template <class Call>
    HRESULT Forward(ZRLogging::CLogFunction& zrLog, Call call)
    {
        // An object whose Initialize failed or never ran holds no adaptor, so every forwarded
        // operation gets the not-initialised code without reaching the device.
        if (!adaptor) return zrLog.SetResult(DM_E_NOT_INITIALIZED);
        // The adaptor's result passes through unchanged and is recorded by the calling operation's
        // log scope.
        return zrLog.SetResult(call(*adaptor.Get()));
    }

    // Empty until Keep runs.
    ZRUtils::CRef<CConfigDataAdaptor> adaptor;
};

// The adaptor and the HTTP client (one reference each).
class CHttpAdaptorHolder : public CAdaptorHolder {
protected:
    // E_INVALIDARG when either is null.
    HRESULT Keep(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* dataAdaptor);
    using CAdaptorHolder::Keep;

    // Held with its own reference and set together with the adaptor by the two-argument Keep.
    ZRUtils::CRef<ZRIOStack::IHTTPClient> httpClient;
};

// Country or region and language.
class CLangCountryAndRegionInfo : public IDisposableImpl, public ILangCountryAndRegionInfo, public CAdaptorHolder {
public:
    // Rejects a null adaptor with E_INVALIDARG and keeps it without asking the printer anything;
    // the progress is not used.
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    // Each operation below forwards its arguments unchanged to the adaptor operation of the same
    // name, through Forward.
    HRESULT GetSupportedCountryAndRegionNames(std::list<std::wstring>& names, ZRUtils::IProgress* progress) override;
    HRESULT GetSupportedLanguages(std::list<std::wstring>& languages, ZRUtils::IProgress* progress) override;
    HRESULT GetCountryAndRegionName(LONG& code, std::wstring& name, ZRUtils::IProgress* progress) override;
    HRESULT GetDeviceLanguage(std::wstring& language, ZRUtils::IProgress* progress) override;
    HRESULT SetCountryAndRegionName(const std::wstring& name, ZRUtils::IProgress* progress) override;
    HRESULT SetDeviceLanguage(const std::wstring& language, ZRUtils::IProgress* progress) override;
};

// Initialize keeps any non-null adaptor without a support probe, and both operations forward to
// the adaptor unchanged.
class CWOOBEState : public IDisposableImpl, public IWOOBEState, public CAdaptorHolder {
public:
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT GetOobePhase(LONG& phase, ZRUtils::IProgress* progress) override;
    HRESULT SetWOOBEState(ZRUtils::IProgress* progress) override;
};

// Refuses to exist (0x83E8FFF6) on a printer without auto-off.
class CAutoOffSettings : public IAutoOffSettings, public IDisposableImpl, public CAdaptorHolder {
public:
    // Asks the adaptor whether auto-off is supported before keeping it, and a failed probe returns
    // its own code.
    virtual HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    // Empties the set first.
    HRESULT GetSupportedIntervals(std::set<LONG>& intervals, ZRUtils::IProgress* progress) override;
    HRESULT GetAutoOff(LONG& code, ZRUtils::IProgress* progress) override;
    HRESULT SetAutoOff(LONG code, ZRUtils::IProgress* progress) override;
};

class CResetRegion : public IResetRegion, public IDisposableImpl, public CAdaptorHolder {
public:
    // Keeps any non-null adaptor without a support probe, unlike auto-off.
    virtual HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress) override;
    HRESULT ResetRegion(const std::wstring& region, ZRUtils::IProgress* progress) override;
};

// Reads each value once for the life of the object; a failed read is not
// kept, so the next call reads again.
class CConfigCapabilities : public IDisposableImpl, public IConfigCapabilities, public CAdaptorHolder {
public:
    // E_INVALIDARG when either pointer is null. The device is kept without a reference, so its
    // pointer is valid only as long as the device itself.
    HRESULT Initialize(ZRDeviceManager::IDevice* device, CConfigDataAdaptor* dataAdaptor);

    // Always 3.
    HRESULT GetCapabilitiesType(LONG* type) override;
    // Served from the cache once a nonzero mode has been read, and the first read counts as one
    // progress step.
    HRESULT GetPenAlignmentMode(LONG* mode, ZRUtils::IProgress* progress) override;
    // Served from the cache once a non-empty set has been read. With no adaptor and nothing cached
    // the result is E_FAIL and an empty set.
    HRESULT GetInternalPrintPages(std::set<int>& pages, ZRUtils::IProgress* progress) override;
    // The same cache rule as the internal print pages, with its own cache.
    HRESULT GetFrontPanelOnlyPages(std::set<int>& pages, ZRUtils::IProgress* progress) override;

private:
    ZRDeviceManager::IDevice* device = nullptr;  // no reference
    // A mode of 0 reported by the device is never cached, so such a device is read on every call.
    LONG penAlignmentMode = 0;                   // 0: not read
    // An empty set from the device is likewise never cached, so it is read on every call.
    std::set<int> internalPrintPages;            // empty: not read
    std::set<int> frontPanelOnlyPages;
};

// The objects below forward every operation to the adaptor.

class CWifiConfig : public IDisposableImpl, public IWifiConfig, public CAdaptorHolder {
public:
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT IsWifiSupported(bool& supported, ZRUtils::IProgress* progress) override;
    HRESULT IsWifiAdminDisabled(bool& disabled, ZRUtils::IProgress* progress) override;
    HRESULT SearchForWifiNetworks(std::list<WifiNetworkRecord>& networks, const std::wstring& ssid,
                                  ZRUtils::IProgress* progress) override;
    HRESULT GetActiveWifiProfile(WifiProfileRecord& profile, ZRUtils::IProgress* progress) override;
    HRESULT SetActiveWifiProfile(const WifiProfileRecord& profile, ZRUtils::IProgress* progress) override;
    HRESULT GetVsaCodes(std::list<VsaCodeRecord>& codes, ZRUtils::IProgress* progress) override;
};

class CNetworkConfig : public IDisposableImpl, public INetworkConfig, public CAdaptorHolder {
public:
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT GetIPSettings(const std::set<LONG>& portTypes, std::list<AdapterIPSettings>& settings,
                          ZRUtils::IProgress* progress) override;
    HRESULT GetIPSettings(LONG portType, std::list<AdapterIPSettings>& settings,
                          ZRUtils::IProgress* progress) override;
    HRESULT SetConfigMethod(const AdapterIPSettings& settings, ZRUtils::IProgress* progress) override;
};

class CNetAppsConfig : public IDisposableImpl, public INetAppsConfig, public CAdaptorHolder {
public:
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT GetProxyInfo(ProxyInfo& info, ZRUtils::IProgress* progress) override;
    HRESULT SetProxyInfo(const ProxyInfo& info, ZRUtils::IProgress* progress) override;
    HRESULT IsProxySupported(bool& supported, ZRUtils::IProgress* progress) override;
};

class CQuenpostConfig : public IDisposableImpl, public IQuenpostConfig, public CHttpAdaptorHolder {
public:
    // Takes the HTTP client as well as the adaptor, the pair that CHttpAdaptorHolder keeps with
    // one reference each.
    HRESULT Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* dataAdaptor);

    HRESULT IsAdminOptInSupported(bool& supported, ZRUtils::IProgress* progress) override;
    HRESULT IsAdminOptInEnabled(bool& enabled, ZRUtils::IProgress* progress) override;
    HRESULT IsCloudRegistrationSupported(bool& registrationSupported, bool& optInSupported,
                                         ZRUtils::IProgress* progress) override;
    HRESULT IsRegisteredForCloudServices(bool& registered, bool readOptIn, bool& optInEnabled,
                                         std::wstring& printerId, ZRUtils::IProgress* progress) override;
    HRESULT RegisterForCloudServices(std::wstring& printerId, ZRUtils::IProgress* progress) override;
    HRESULT UserConsentState(std::wstring& consent, ZRUtils::IProgress* progress) override;
    HRESULT SetUserConsent(const std::wstring& consent, ZRUtils::IProgress* progress) override;
    HRESULT SetUserConsentSource(const std::wstring& source, ZRUtils::IProgress* progress) override;
    HRESULT SetUserConsentCollectedBy(const std::wstring& collectedBy, ZRUtils::IProgress* progress) override;
    HRESULT SetUserLocation(LONG locationCode, ZRUtils::IProgress* progress) override;
};

// Keeps the download session's URL between starting and waiting.
class CFWUpdateConfig : public IDisposableImpl, public IFWUpdateConfig, public CHttpAdaptorHolder {
public:
    HRESULT Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* dataAdaptor);

    HRESULT CheckWebFWUpdateAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) override;
    // Keeps the started session's URL in sessionUrl for WaitForWebFWDownload.
    HRESULT StartWebFWDownload(ZRUtils::IProgress* progress) override;
    // Without a started download the adaptor waits on an empty URL.
    HRESULT WaitForWebFWDownload(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) override;
    HRESULT ResetWebFWUpdateStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) override;
    HRESULT SetAutoWebFWUpdates(bool enable, ZRUtils::IProgress* progress) override;
    HRESULT WaitForFWUpdateInstallState(FWUpdateStateInfo& state, DWORD timeoutMs, DWORD pollIntervalMs,
                                        ZRUtils::IProgress* progress) override;

private:
    // Empty until StartWebFWDownload sets it, and read by WaitForWebFWDownload.
    std::wstring sessionUrl;
};

class CWebFWUpdateKovrConfig : public IDisposableImpl, public IWebFWUpdateKovrConfig, public CHttpAdaptorHolder {
public:
    // Takes the HTTP client and the adaptor, the pair that CHttpAdaptorHolder keeps.
    HRESULT Initialize(ZRIOStack::IHTTPClient* client, CConfigDataAdaptor* dataAdaptor);

    HRESULT CheckWebFWUpdateKovrAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) override;
    HRESULT CheckFWUpdateKovrAvailability(FWUpdateConfigSwitches wanted, ZRUtils::IProgress* progress) override;
    HRESULT ResetWebFWUpdateKovrStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) override;
};

class CMediaHandlingConfig : public IDisposableImpl, public IMediaHandlingConfig, public CAdaptorHolder {
public:
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT IsAdfandDuplexorSupported(bool& adf, bool& duplexer, ZRUtils::IProgress* progress) override;
    HRESULT IsAdfandDuplexorIn(bool& adf, bool& duplexer, ZRUtils::IProgress* progress) override;
};

class CDiskDriveInfo : public IDisposableImpl, public IDiskDriveInfo, public CAdaptorHolder {
public:
    // Takes a device besides the adaptor, held as a plain pointer like the configuration
    // capabilities' device.
    HRESULT Initialize(ZRDeviceManager::IDevice* device, CConfigDataAdaptor* dataAdaptor);

    HRESULT GetDiskDriveData(DiskDriveData& data, ZRUtils::IProgress* progress) override;
    HRESULT GetDiskDriveConfig(DiskDriveConfig& config, ZRUtils::IProgress* progress) override;

private:
    // Valid only as long as the caller's device lives.
    ZRDeviceManager::IDevice* device = nullptr;  // no reference
};

// Refuses to exist (0x83E8FFF6) on a printer without anti-theft; a failed
// probe gives its own code.
class CAntiTheft : public IDisposableImpl, public IAntiTheft, public CAdaptorHolder {
public:
    HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT SetAntiTheftMode(bool enable, ZRUtils::IProgress* progress) override;
    HRESULT GetAntiTheftMode(bool& enabled, ZRUtils::IProgress* progress) override;
};

// Refuses to exist (0x83E8FFF6) while no subscription is active or the probe
// fails; a failed manifest read gives its own code.
class CConsumableSubscription : public IInkSubscriptionInfo, public IDisposableImpl, public CAdaptorHolder {
public:
    // Virtual, as on the auto-off and region reset objects, so a derived class can replace the
    // initialisation.
    virtual HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT GetSubsCriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress) override;
};

// As CConsumableSubscription, for the advertisement.
class CRillbrookAdvertisement : public IRillbrookAdvertisement, public IDisposableImpl, public CAdaptorHolder {
public:
    virtual HRESULT Initialize(CConfigDataAdaptor* dataAdaptor, ZRUtils::IProgress* progress);

    HRESULT IsAdvertismentEnabled(bool& enabled, ZRUtils::IProgress* progress) override;
};

}  // namespace ZRDeviceModel
