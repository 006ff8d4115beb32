// The configuration service as its clients see it: the service interfaces
// and the records they fill. The update application reads a printer's
// firmware revision, firmware download identifier and status through these.
//
// Every interface is reference counted through IDisposable: an out pointer
// answered by an operation carries one reference that the caller releases.
// The device jobs are only declared here: the job factory makes them.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "platform/WinTypes.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Progress.h"
#include "platform/utils/SystemTime.h"

namespace ZRDeviceManager {
// Only pointers to a device cross this header: the service gets one in Initialize and hands one
// back from GetDevice. The test suites pass a CSimulatedPrinter as this device through
// CServiceModelFactory::CreateServiceAccess.
class IDevice;
}
namespace ZRIOStack {
// The HTTP client is only passed as a pointer: GetHTTPClient hands one out, and
// IConfigJobFactory::Initialize takes one, so a declaration is enough here.
class IHTTPClient;
}

namespace ZRDeviceModel {

// This document factory, the cache below and the data adaptor are the pieces a job factory is
// initialised with; they appear only as raw pointers, so their headers are not needed here.
class IXmlDocumentFactory;
class IXmlDocumentCache;
class CConfigDataAdaptor;

// Records filled by the document layer's helpers (declared with them).
struct ProductSettingsInfo;
// Used only inside a const vector reference in AcknowledgeAlertActions, so this declaration serves
// the interface; a caller that builds the vector needs the full definition from the document
// layer.
struct DeviceAlertAction;

// The job canceler (declared with the job list) and the device jobs.
class IFWJobCanceler;
// The device job interfaces are defined in ConfigJobInterfaces.h. Here they appear only as out
// pointers of GetInterface and the job factory, so a declaration is enough and this header does
// not pull in that file.
class IPrinterStatusReport;
class IWirelessNetworkPage;
class IPrintQualityDiagnosticPage;
class ILinefeedCalibrationPage;
class IRibCleanPrinter;
class IDiagnosticPage;
class ITestPage;
class ICleanPens;
class IPenAlignment;

using FunctionTypeList = std::vector<int>;

// The configuration service's id in the service registry.
constexpr int ServiceId_ConfigService = 2;

// Status categories that count as idle.
constexpr std::int32_t StatusCategory_InPowerSave = 71;
// Like the in-power-save value above, this is a fixed number that DeviceStatus::StatusCategory is
// compared with, so changing it changes which status records read as idle.
constexpr std::int32_t StatusCategory_Ready = 130;

// The printer's identity from its product configuration. Built empty
// (Date all zero, RegionSetupCode -1); the caller owns it.
struct ProductInformation {
    // Identity strings are wide strings; converting to UTF-8 is the caller's work, as the test
    // suite does in the other direction with Utf8ToWide for the serial number.
    std::wstring MakeAndModel;
    std::wstring ProductNumber;
    std::wstring SerialNumber;
    std::wstring ServiceID;
    std::wstring Revision;  // the installed firmware version
    ZRUtils::SystemTimeWrapper Date{};
    std::wstring UUID;
    bool PasswordSet = false;
    // The two attempt counters and RegionSetupCode also appear in RegionResetInfo, there as LONG
    // rather than int32; code that copies between the records crosses that type difference.
    std::int32_t SuccessfulAttemptsRemaining = 0;
    std::int32_t FailedAttemptsRemaining = 0;
    std::int32_t RegionSetupCode = -1;
    std::wstring MakeAndModelAppend;
};

// One status record of the printer's status list.
struct DeviceStatus {
    // The value that is compared with StatusCategory_InPowerSave and StatusCategory_Ready.
    std::int32_t StatusCategory = 0;
    // The localised text and its language sit beside EnglishString, so a client can show either
    // without a second read.
    std::wstring LocString;
    std::wstring Lang;
    std::wstring EnglishString;
    std::int32_t StringId = 0;
};

// One detail of an alert; most fields are 1-based schema codes with 0 for unknown, and only the
// ones that fit the detail's Kind are expected to be filled.
struct AlertDetail {
    std::int32_t Kind = 0;
    // Unsigned, like CartridgeCountEntry::MarkerColor, which is documented there as
    // MarkerColorBits.
    std::uint32_t MarkerColor = 0;
    std::int32_t MarkerLocationType = 0;
    // Defaults to -1, not 0 like its neighbours, so a test for an unset location number must
    // compare with -1.
    std::int32_t MarkerLocationNumber = -1;
    std::int32_t OutputBin = 0;
    std::int32_t InputBin = 0;
    std::int32_t MediaType = 0;
    std::int32_t MediaSize = 0;
    std::wstring Text;
    std::int32_t DoorCoverLocation = 0;
    std::int32_t JamLocation = 0;
    std::int32_t JamClearAccessLocation = 0;
    std::int32_t UserAction = 0;
};

// One alert of the alert table; AlertDetails keeps the details in the order they were read.
struct DeviceAlert {
    std::int32_t ProductStatusAlertID = 0;
    std::int32_t StringId = 0;
    std::int32_t SequenceNumber = 0;
    std::int32_t AlertPriority = 0;
    std::int32_t Severity = 0;
    std::vector<AlertDetail> AlertDetails;
    std::wstring ResourceURI;
    std::wstring ResourceType;
};

// ModificationNumber travels with the alert list, so a client can compare two reads of the table.
struct AlertTable {
    std::int32_t ModificationNumber = 0;
    std::vector<DeviceAlert> Alerts;
};

// Reads and writes the printer's identity. Every method takes an optional progress sink and
// reports through its HRESULT.
class IProductInfo : public virtual IDisposable {
public:
    virtual HRESULT GetProductInfo(ProductInformation& info, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetTimeStamp(const SYSTEMTIME& time, ZRUtils::IProgress* progress) = 0;
    // The download identifier is handed out as raw bytes in a caller-owned vector, not as text.
    virtual HRESULT GetFirmwareDownloadId(std::vector<std::uint8_t>& id, ZRUtils::IProgress* progress) = 0;

protected:
    // The protected destructor keeps clients from deleting through this interface; the object goes
    // away through IDisposable's release, and the same pattern holds for the interfaces below.
    virtual ~IProductInfo() = default;
};

// What the printer needs to reset its region: its identity, its ink
// supplies and its page count.
struct RegionResetInfo {
    // The serial number and supply identifiers are what the printer needs to identify itself and
    // its supplies for a region reset.
    std::wstring SerialNumber;
    std::vector<std::wstring> SupplyIdentifiers;
    LONG RegionSetupCode = -1;
    LONG SuccessfulAttemptsRemaining = 0;
    LONG FailedAttemptsRemaining = 0;
    // Wider than the int32 counters elsewhere in this header; the type is LONGLONG.
    LONGLONG PageCount = 0;
    bool Tij2 = false;
    std::vector<LONG> SupplyColors;
};

// ProductSettingsInfo is only declared here, so a caller must include the document layer's helpers
// to construct the record it passes in.
class IProductSettings : public virtual IDisposable {
public:
    virtual HRESULT GetProductSettings(ProductSettingsInfo& settings, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IProductSettings() = default;
};

class IProductStatusInfo : public virtual IDisposable {
public:
    // Fills both lists from the printer's status document, in its order.
    virtual HRESULT GetStatusAndAlerts(std::vector<DeviceStatus>& statuses, AlertTable& alerts,
                                       ZRUtils::IProgress* progress) = 0;
    // Fills only the status list; GetStatusAndAlerts fills it together with the alert table from
    // one status document.
    virtual HRESULT GetStatus(std::vector<DeviceStatus>& statuses, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetAlerts(AlertTable& alerts, ZRUtils::IProgress* progress) = 0;
    // Each action carries Kind 1 or 2, as documented on PendingConsumableAction; the
    // acknowledgments sent back are expected to repeat the Kind and colour of the action they
    // answer.
    virtual HRESULT GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                                ZRUtils::IProgress* progress) = 0;
    virtual HRESULT AcknowledgeConsumableActions(const std::vector<ConsumableActionAcknowledgment>& actions,
                                                 ZRUtils::IProgress* progress) = 0;
    // Sends the alerts with the user action chosen for each.
    virtual HRESULT AcknowledgeAlertActions(const std::vector<DeviceAlertAction>& actions,
                                            ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IProductStatusInfo() = default;
};

// Countries or regions and languages: codes are 1-based schema positions.
class ILangCountryAndRegionInfo : public virtual IDisposable {
public:
    // Names come back as a caller-owned list; the set methods below take a name or language
    // string, while GetCountryAndRegionName hands back the 1-based code and the name together.
    virtual HRESULT GetSupportedCountryAndRegionNames(std::list<std::wstring>& names,
                                                      ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetSupportedLanguages(std::list<std::wstring>& languages, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetCountryAndRegionName(LONG& code, std::wstring& name, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetDeviceLanguage(std::wstring& language, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetCountryAndRegionName(const std::wstring& name, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetDeviceLanguage(const std::wstring& language, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~ILangCountryAndRegionInfo() = default;
};

// The printer's out-of-box phase and the web-setup state.
class IWOOBEState : public virtual IDisposable {
public:
    // The phase is returned through a reference, as a LONG.
    virtual HRESULT GetOobePhase(LONG& phase, ZRUtils::IProgress* progress) = 0;
    // Takes no value: which state is set is decided by the implementation, not the caller.
    virtual HRESULT SetWOOBEState(ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IWOOBEState() = default;
};

// Auto-off times as 1-based positions of the schema's list.
class IAutoOffSettings : public virtual IDisposable {
public:
    virtual ~IAutoOffSettings() = default;
    // A std::set, so the supported codes come back sorted and without duplicates; GetAutoOff and
    // SetAutoOff use the same codes.
    virtual HRESULT GetSupportedIntervals(std::set<LONG>& intervals, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetAutoOff(LONG& code, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetAutoOff(LONG code, ZRUtils::IProgress* progress) = 0;
};

class IResetRegion : public virtual IDisposable {
public:
    virtual ~IResetRegion() = default;
    // Fills a RegionResetInfo, which ResetRegion does not take as an argument; the reset itself is
    // driven by the region string alone.
    virtual HRESULT GetRegionResetInfo(RegionResetInfo& info, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT ResetRegion(const std::wstring& region, ZRUtils::IProgress* progress) = 0;
};

class ICapabilitiesBase : public virtual IDisposable {
public:
    // The capability type comes back through a raw pointer, which the caller supplies.
    virtual HRESULT GetCapabilitiesType(LONG* type) = 0;

protected:
    virtual ~ICapabilitiesBase() = default;
};

// What the printer can print by itself and how its pens are aligned.
class IConfigCapabilities : public ICapabilitiesBase {
public:
    // The same mode numbers as IPenAlignment::GetPenAlignmentMode (2, 3 or 4), read here without
    // creating an alignment job.
    virtual HRESULT GetPenAlignmentMode(LONG* mode, ZRUtils::IProgress* progress) = 0;
    // Page identifiers come back as sets of int; front-panel-only pages are a separate set from
    // the pages the printer prints itself.
    virtual HRESULT GetInternalPrintPages(std::set<int>& pages, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetFrontPanelOnlyPages(std::set<int>& pages, ZRUtils::IProgress* progress) = 0;

protected:
    ~IConfigCapabilities() override = default;
};

// Consumables: counts, supplies, shop for supplies, pending actions.
class IConsumablesInfo : public virtual IDisposable {
public:
    virtual HRESULT GetPenCount(LONG& count, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInkSupplyCount(LONG& count, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetConsumablesCount(LONG& count, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInkSupplies(InkSupplyInfos& supplies, ZRUtils::IProgress* progress) = 0;
    // Two overloads: this one passes a referrer type and referrer, the other omits them. Both
    // return the document as a narrow std::string, not a wide string.
    virtual HRESULT GetShopForSupplies(const std::wstring& referrerType, const std::wstring& referrer,
                                       std::string& xml, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetShopForSupplies(std::string& xml, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetPenSlotDirectionality(LONG& direction, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetSupportedConsumableCategories(std::set<LONG>& categories, ZRUtils::IProgress* progress) = 0;
    // The supplies with their cumulative ink usage.
    virtual HRESULT GetInkSuppliesEx(InkSupplyInfos& supplies, ZRUtils::IProgress* progress) = 0;
    // Each entry holds a cumulative count per consumable type and colour, with the colour also
    // given as text.
    virtual HRESULT GetCartridgeCounts(std::vector<CartridgeCountEntry>& counts, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetExtendedWarrantyKey(std::wstring& key, ZRUtils::IProgress* progress) = 0;
    // Fills the supplies and the pending actions in one call, rather than through GetInkSupplies
    // and IProductStatusInfo::GetPendingConsumableActions separately.
    virtual HRESULT GetInkSupplyInfoAndActions(InkSupplyInfos& supplies,
                                               std::vector<PendingConsumableAction>& actions,
                                               ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IConsumablesInfo() = default;
};

class IWifiConfig : public virtual IDisposable {
public:
    virtual HRESULT IsWifiSupported(bool& supported, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT IsWifiAdminDisabled(bool& disabled, ZRUtils::IProgress* progress) = 0;
    // Results go into a caller-owned list of WifiNetworkRecord; dBm starts at -200 in each record,
    // and the caller also passes an SSID.
    virtual HRESULT SearchForWifiNetworks(std::list<WifiNetworkRecord>& networks, const std::wstring& ssid,
                                          ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetActiveWifiProfile(WifiProfileRecord& profile, ZRUtils::IProgress* progress) = 0;
    // The profile written includes Key, which GetActiveWifiProfile never fills, so a
    // read-modify-write must supply the key again.
    virtual HRESULT SetActiveWifiProfile(const WifiProfileRecord& profile, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetVsaCodes(std::list<VsaCodeRecord>& codes, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IWifiConfig() = default;
};

class INetworkConfig : public virtual IDisposable {
public:
    // Two overloads: a set of connectivity port types, or a single port type; both append adapter
    // records to a caller-owned list.
    virtual HRESULT GetIPSettings(const std::set<LONG>& portTypes, std::list<AdapterIPSettings>& settings,
                                  ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetIPSettings(LONG portType, std::list<AdapterIPSettings>& settings,
                                  ZRUtils::IProgress* progress) = 0;
    // Takes the whole adapter record; the per-address ConfigMethod lives in IPv4AddressRecord
    // inside it.
    virtual HRESULT SetConfigMethod(const AdapterIPSettings& settings, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~INetworkConfig() = default;
};

class INetAppsConfig : public virtual IDisposable {
public:
    // The proxy record includes the password, which is never logged.
    virtual HRESULT GetProxyInfo(ProxyInfo& info, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetProxyInfo(const ProxyInfo& info, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT IsProxySupported(bool& supported, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~INetAppsConfig() = default;
};

// Cloud service registration and usage-data consent.
class IQuenpostConfig : public virtual IDisposable {
public:
    virtual HRESULT IsAdminOptInSupported(bool& supported, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT IsAdminOptInEnabled(bool& enabled, ZRUtils::IProgress* progress) = 0;
    // Returns two flags at once: cloud registration support and opt-in support.
    virtual HRESULT IsCloudRegistrationSupported(bool& registrationSupported, bool& optInSupported,
                                                 ZRUtils::IProgress* progress) = 0;
    // readOptIn asks for optInEnabled to be read in the same call; the printer id comes back
    // through the string reference.
    virtual HRESULT IsRegisteredForCloudServices(bool& registered, bool readOptIn, bool& optInEnabled,
                                                 std::wstring& printerId, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT RegisterForCloudServices(std::wstring& printerId, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT UserConsentState(std::wstring& consent, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetUserConsent(const std::wstring& consent, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetUserConsentSource(const std::wstring& source, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetUserConsentCollectedBy(const std::wstring& collectedBy, ZRUtils::IProgress* progress) = 0;
    // The location is a LONG code, unlike the consent setters, which take strings.
    virtual HRESULT SetUserLocation(LONG locationCode, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IQuenpostConfig() = default;
};

// Firmware update from the web: the object remembers the download session.
class IFWUpdateConfig : public virtual IDisposable {
public:
    // A web update runs as check, then StartWebFWDownload, then WaitForWebFWDownload, each
    // reporting through a FWUpdateStateInfo; ResetWebFWUpdateStatus clears the state the object
    // remembers.
    virtual HRESULT CheckWebFWUpdateAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT StartWebFWDownload(ZRUtils::IProgress* progress) = 0;
    virtual HRESULT WaitForWebFWDownload(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT ResetWebFWUpdateStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT SetAutoWebFWUpdates(bool enable, ZRUtils::IProgress* progress) = 0;
    // Waits up to timeoutMs, reading the state every pollIntervalMs; both values are milliseconds.
    virtual HRESULT WaitForFWUpdateInstallState(FWUpdateStateInfo& state, DWORD timeoutMs, DWORD pollIntervalMs,
                                                ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IFWUpdateConfig() = default;
};

class IWebFWUpdateKovrConfig : public virtual IDisposable {
public:
    virtual HRESULT CheckWebFWUpdateKovrAvailability(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) = 0;
    // Takes the wanted switches by value rather than filling a state record.
    virtual HRESULT CheckFWUpdateKovrAvailability(FWUpdateConfigSwitches wanted, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT ResetWebFWUpdateKovrStatus(FWUpdateStateInfo& state, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IWebFWUpdateKovrConfig() = default;
};

class IMediaHandlingConfig : public virtual IDisposable {
public:
    // Both answers come back through bool references, one for the ADF and one for the duplexer.
    virtual HRESULT IsAdfandDuplexorSupported(bool& adf, bool& duplexer, ZRUtils::IProgress* progress) = 0;
    // The same answer as IsAdfandDuplexorSupported.
    virtual HRESULT IsAdfandDuplexorIn(bool& adf, bool& duplexer, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IMediaHandlingConfig() = default;
};

class IDiskDriveInfo : public virtual IDisposable {
public:
    virtual HRESULT GetDiskDriveData(DiskDriveData& data, ZRUtils::IProgress* progress) = 0;
    // Fills a DiskDriveConfig: whether the printer announced a drive and the longest device id
    // allowed.
    virtual HRESULT GetDiskDriveConfig(DiskDriveConfig& config, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IDiskDriveInfo() = default;
};

// Cartridge anti-theft; refused on a printer without it.
class IAntiTheft : public virtual IDisposable {
public:
    // Enables or disables the mode; GetAntiTheftMode reads it back.
    virtual HRESULT SetAntiTheftMode(bool enable, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetAntiTheftMode(bool& enabled, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IAntiTheft() = default;
};

// Ink subscription; refused while no subscription is active.
class IInkSubscriptionInfo : public virtual IDisposable {
public:
    // Fills the subscription record; its SYSTEMTIME fields start all zero.
    virtual HRESULT GetSubsCriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IInkSubscriptionInfo() = default;
};

// The subscription advertisement; refused while it is not enabled.
class IRillbrookAdvertisement : public virtual IDisposable {
public:
    // The answer comes back through a bool reference.
    virtual HRESULT IsAdvertismentEnabled(bool& enabled, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IRillbrookAdvertisement() = default;
};

// Creates the device jobs of one printer; obtained from the program's
// export Create_Config_JobFactory and initialised by the service.
class IConfigJobFactory : public virtual IDisposable {
public:
    // The service calls this with its own document factory, cache, HTTP client and data adaptor
    // before handing the factory out; CreateInterface depends on these pointers.
    virtual HRESULT Initialize(IXmlDocumentFactory* documentFactory, IXmlDocumentCache* documentCache,
                               ZRIOStack::IHTTPClient* httpClient, CConfigDataAdaptor* dataAdaptor) = 0;
    // The overloads differ only by the type of the out pointer, so passing the address of a typed
    // pointer picks the job to create.
    virtual HRESULT CreateInterface(IPrinterStatusReport** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IRibCleanPrinter** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IWirelessNetworkPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IPrintQualityDiagnosticPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(ILinefeedCalibrationPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(ITestPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IDiagnosticPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(ICleanPens** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT CreateInterface(IPenAlignment** out, ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IConfigJobFactory() = default;
};

// What every service offers.
class IServiceModelBase : public virtual IDisposable {
public:
    // The function types are taken by value; the test helper asks for {1, 3, 4, 5} through
    // CServiceModelFactory.
    virtual HRESULT Initialize(ZRDeviceManager::IDevice* device, ZRUtils::IProgress* progress,
                               FunctionTypeList functionTypes) = 0;
    // The tests call this with a null progress sink and a retry period of 1500 ms right after
    // creating the service, before asking for interfaces.
    virtual HRESULT OpenSession(ZRUtils::IProgress* progress, int retryPeriodMs) = 0;
    // The tests call this once at the end of each scenario; interfaces already handed out stay
    // usable afterwards.
    virtual HRESULT CloseSession() = 0;
    // The device comes back through an out pointer; like other out pointers it carries a reference
    // that the caller releases.
    virtual HRESULT GetDevice(ZRDeviceManager::IDevice** out) = 0;
    virtual HRESULT GetHTTPClient(ZRIOStack::IHTTPClient** out) = 0;
    virtual HRESULT GetFriendlyName(std::wstring& out) = 0;
    virtual HRESULT GetFunctionTypes(FunctionTypeList& out) = 0;
    virtual HRESULT PurgeXmlFileCache() = 0;

protected:
    virtual ~IServiceModelBase() = default;
};

// The configuration service (service id 2). Interfaces it hands out stay
// usable after CloseSession.
class IConfigService : public IServiceModelBase, public virtual IDisposable {
public:
    // Each sets out to null first; a refused or failed object is not handed out.
    virtual HRESULT GetInterface(IDiskDriveInfo** out, ZRUtils::IProgress* progress) = 0;
    // Every GetInterface is an overload picked by the out pointer's type; the test passes &page.p
    // of a Ref<ITestPage> and gets the test page.
    virtual HRESULT GetInterface(IRillbrookAdvertisement** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IInkSubscriptionInfo** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(ILangCountryAndRegionInfo** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IWOOBEState** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IAntiTheft** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IMediaHandlingConfig** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IWebFWUpdateKovrConfig** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IFWUpdateConfig** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IQuenpostConfig** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(INetAppsConfig** out, ZRUtils::IProgress* progress) = 0;
    // The job interfaces from here down to IPenAlignment can also be created through
    // IConfigJobFactory::CreateInterface.
    virtual HRESULT GetInterface(IPrinterStatusReport** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IAutoOffSettings** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IResetRegion** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IProductSettings** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IProductInfo** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(INetworkConfig** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IWifiConfig** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IFWJobCanceler** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IProductStatusInfo** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IWirelessNetworkPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IPrintQualityDiagnosticPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(ILinefeedCalibrationPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IRibCleanPrinter** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IDiagnosticPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(ITestPage** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(ICleanPens** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IPenAlignment** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IConfigJobFactory** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IConfigCapabilities** out, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT GetInterface(IConsumablesInfo** out, ZRUtils::IProgress* progress) = 0;

protected:
    // IDisposable is inherited virtually here and by every interface above, so an object that
    // implements several of them holds one IDisposable base and one reference count.
    ~IConfigService() override = default;
};

}  // namespace ZRDeviceModel
