// The resource-type keys the system knows, with their default paths and
// volatility (140 keys), and the per-printer path table.
#include "devicemodel/common/ResourceTypeRegistry.h"

namespace ZRDeviceModel {

namespace {

// Built on first use, so descriptors of any translation unit can register.
std::map<std::wstring, const ResourceTypeDescriptor*>& Registry()
{
    // Holds raw descriptor pointers keyed by name; every descriptor registered in this file has
    // static storage, so its pointer stays valid for the program's life.
    static std::map<std::wstring, const ResourceTypeDescriptor*> registry;
    return registry;
}

}  // namespace

// Registers itself under its name at construction. Null or empty names are not registered, and a
// later descriptor with the same name replaces the earlier one in lookups.
ResourceTypeDescriptor::ResourceTypeDescriptor(const wchar_t* name, const wchar_t* defaultUri, LONG isVolatile)
    : m_name(name), m_defaultUri(defaultUri), m_volatile(isVolatile)
{
    if (name != nullptr && *name != 0) Registry()[name] = this;
}

namespace ResourceTypes {
// Named descriptors that other code can refer to directly; each one registers during static
// initialisation. An empty default path, as for ProductConfigCap and Job, makes GetURI answer
// empty until a path is set.
const ResourceTypeDescriptor DiscoveryTree(L"kovr:qmKovrDiscoveryTree", L"/DevMgmt/DiscoveryTree.xml", 2);
const ResourceTypeDescriptor ConsumableConfigDyn(L"kovr:qmKovrConsumableConfigDyn",
                                                 L"/DevMgmt/ConsumableConfigDyn.xml", 0);
const ResourceTypeDescriptor ProductConfigDyn(L"kovr:qmKovrProductConfigDyn", L"/DevMgmt/ProductConfigDyn.xml", 0);
const ResourceTypeDescriptor ProductStatusDyn(L"kovr:qmKovrProductStatusDyn", L"/DevMgmt/ProductStatusDyn.xml", 0);
const ResourceTypeDescriptor InternalPrintCap(L"ipcap:InternalPrintCap", L"/DevMgmt/InternalPrintCap.xml", 2);
const ResourceTypeDescriptor InternalPrintDyn(L"ipdyn:InternalPrintDyn", L"/DevMgmt/InternalPrintDyn.xml", 0);
const ResourceTypeDescriptor Jobs(L"job:Jobs", L"/Jobs/JobList", 0);
const ResourceTypeDescriptor ProductConfigCap(L"kovr:qmKovrProductConfigCap", L"", 2);
const ResourceTypeDescriptor Job(L"job:Job", L"", 0);
}  // namespace ResourceTypes

namespace {

// Keys read only through the document cache.
const ResourceTypeDescriptor kOtherResourceTypes[] = {
    {L"kovr:qmKovrEventCapabilities", L"/EventMgmt/EventCapabilities", 2},
    {L"kovr:qmKovrEventTable", L"/EventMgmt/EventTable", 0},
    {L"kovr:qmKovrEventSubscriptionList", L"/EventMgmt/EventSubscriptionList", 0},
    {L"kovr:qmKovrProductUsageDyn", L"/DevMgmt/ProductUsageDyn.xml", 0},
    {L"kovr:qmKovrShopForSupplies", L"/DevMgmt/ShopForSupplies.xml", 0},
    {L"kovr:qmKovrFaxActivityLogCap", L"/DevMgmt/FaxActivityLogCap.xml", 2},
    {L"kovr:qmKovrFaxActivityLogDyn", L"/DevMgmt/FaxActivityLogDyn.xml", 0},
    {L"kovr:qmKovrFaxBlockListCap", L"/DevMgmt/FaxBlockListCap.xml", 2},
    {L"kovr:qmKovrFaxBlockListDyn", L"/DevMgmt/FaxBlockListDyn.xml", 0},
    {L"kovr:qmKovrFaxConfigCap", L"/DevMgmt/FaxConfigCap.xml", 2},
    {L"kovr:qmKovrFaxConfigDyn", L"/DevMgmt/FaxConfigDyn.xml", 0},
    {L"kovr:qmKovrFaxPCSendCap", L"/DevMgmt/FaxPCSendCap.xml", 2},
    {L"kovr:qmKovrFaxPCSendDyn", L"/DevMgmt/FaxPCSendDyn.xml", 0},
    {L"kovr:qmKovrFaxPhoneBookCap", L"/DevMgmt/FaxPhoneBookCap.xml", 2},
    {L"kovr:qmKovrFaxPhoneBookDyn", L"/DevMgmt/FaxPhoneBookDyn.xml", 0},
    {L"kovr:qmKovrFaxUploadCap", L"/DevMgmt/FaxUploadCap.xml", 2},
    {L"kovr:qmKovrFaxUploadDyn", L"/DevMgmt/FaxUploadDyn.xml", 0},
    {L"scan:ScanCaps", L"/Scan/ScanCaps.xml", 2},
    {L"scan:ScanSettings", L"/Scan/ScanSettings.xml", 0},
    {L"scan:BufferInfo", L"/Scan/BufferInfo", 0},
    {L"scan:ScanJob", L"/Scan/ScanJob.xml", 0},
    {L"scan:ScanStatus", L"/Scan/Status", 0},
    {L"wus:WalkupScanDestinations", L"/WalkupScan/WalkupScanDestinations", 0},
    {L"wus:WalkupScanToCompCaps", L"/WalkupScanToComp/WalkupScanToCompCaps", 2},
    {L"wus:WalkupScanToCompDestinations", L"/WalkupScanToComp/WalkupScanToCompDestinations", 0},
    {L"wus:WalkupScanToCompEvent", L"/WalkupScanToComp/WalkupScanToCompEvent", 0},
    {L"faxcfgdyn:SystemSettings", L"/Fax/SystemSettings.xml", 0},
    {L"cal:CalibrationType/CalibrationState", L"/Calibration/State", 0},
    {L"cal:CalibrationType/CalibrationSession", L"/Calibration/Session", 0},
    {L"kovr:qmKovrConsumableConfigCap", L"", 2},
    {L"kovr:qmKovrMediaCap", L"", 2},
    {L"kovr:qmKovrMediaHandlingCap", L"", 2},
    {L"kovr:qmKovrPrintConfigCap", L"", 2},
    {L"kovr:qmKovrProductLogsCap", L"", 2},
    {L"kovr:qmKovrProductStatusCap", L"", 2},
    {L"kovr:qmKovrProductUsageCap", L"", 2},
    {L"kovr:qmKovrJobMgmtCap", L"", 2},
    {L"kovr:qmKovrSecurityCap", L"", 2},
    {L"kovr:qmKovrNetAppsCap", L"", 2},
    {L"kovr:qmKovrMassStorageConfigCap", L"", 2},
    {L"kovr:qmKovrCopyConfigCap", L"", 2},
    {L"kovr:qmKovrScanConfigCap", L"", 2},
    {L"kovr:qmKovrScanToDestinationsCap", L"", 2},
    {L"kovr:qmKovrFaxTestCap", L"", 2},
    {L"kovr:qmKovrFaxReceiveListCap", L"", 2},
    {L"MediaAccessories", L"", 2},
    {L"MediaTypes", L"", 2},
    {L"kovr:qmKovrScanJobIfc", L"", 2},
    {L"kovr:qmKovrJobsIfc", L"", 2},
    {L"kovr:qmKovrPrintIfc", L"", 2},
    {L"kovr:qmKovrNetworkMgmtIfc", L"", 2},
    {L"kovr:qmKovrBluetoothMgmtIfc", L"", 2},
    {L"kovr:qmKovrInternalPrintIfc", L"", 2},
    {L"kovr:qmKovrIoMgmt", L"", 2},
    {L"kovr:qmQuenpostManifest", L"", 2},
    {L"qmWebFirmwareUpdateManifest", L"", 2},
    {L"qmFirmwareUpdateManifest", L"", 2},
    {L"kovr:qmKovrFirmwareUpdateManifest", L"", 2},
    {L"kovr:qmTovnCalibrationManifest", L"", 2},
    {L"qn:QuenpostResourceType/QuenpostConfigCap", L"", 2},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateCap", L"", 2},
    {L"kovr:qmKovrConsumableSubscriptionManifest", L"", 2},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionCap", L"", 2},
    {L"kovr:qmKovrDiskDriveManifest", L"", 2},
    {L"rdd:DiskDriveResourceType/DiskDriveCap", L"", 2},
    {L"kovr:qmKovrMediaDyn", L"", 0},
    {L"kovr:qmKovrMediaHandlingDyn", L"", 0},
    {L"kovr:qmKovrPrintConfigDyn", L"", 0},
    {L"kovr:qmKovrProductLogsDyn", L"", 0},
    {L"kovr:qmKovrSecurityDyn", L"", 0},
    {L"kovr:qmKovrNetAppsDyn", L"", 0},
    {L"kovr:qmKovrMassStorageConfigDyn", L"", 0},
    {L"kovr:qmKovrCopyConfigDyn", L"", 0},
    {L"kovr:qmKovrScanConfigDyn", L"", 0},
    {L"kovr:qmKovrScanToDestinationsDyn", L"", 0},
    {L"kovr:qmKovrFaxTestDyn", L"", 0},
    {L"kovr:qmKovrFaxReceiveListDyn", L"", 0},
    {L"kovr:qmKovrFaxPCSendManifest", L"", 0},
    {L"kovr:qmKovrCallerIdList", L"", 0},
    {L"kovr:qmKovrJobEvent", L"", 0},
    {L"wus:WalkupScanDestination", L"", 0},
    {L"wus:WalkupScanToCompDestination", L"", 0},
    {L"kovr:qmKovrFolderServiceDyn", L"", 0},
    {L"foldercap:FolderResourceType/FolderServiceDyn", L"", 0},
    {L"kovr:qmKovrFolderServiceCap", L"", 0},
    {L"foldercap:FolderResourceType/FolderServiceCap", L"", 0},
    {L"foldercap:FolderResourceType/PredefinedJobs", L"", 0},
    {L"dscap:DigitalSendResourceType/FolderServiceTest", L"", 0},
    {L"dscap:DigitalSendResourceType/FolderServiceTestResult", L"", 0},
    {L"kovr:qmKovrSendFolderDestinations", L"", 0},
    {L"kovr:qmFolderServiceManifest", L"", 0},
    {L"kovr:qmKovrFolderServiceManifest", L"", 0},
    {L"kovr:qmKovrDeviceFaxArchiveCap", L"", 0},
    {L"kovr:qmKovrDeviceFaxArchiveCap2", L"", 0},
    {L"kovr:qmKovrDeviceFaxArchiveDyn", L"", 0},
    {L"kovr:qmKovrDeviceFaxArchiveDyn2", L"", 0},
    {L"kovr:qmEmailManifest", L"", 0},
    {L"kovr:qmKovrEmailServiceManifest", L"", 0},
    {L"emailcap:ScanToEmailDyn", L"", 0},
    {L"emailcap:EmailResourceType/ScanToEmailDyn", L"", 0},
    {L"emailcap:EmailAccountsCap", L"", 0},
    {L"emailcap:EmailResourceType/EmailAccountsCap", L"", 0},
    {L"emailcap:EmailAccounts", L"", 0},
    {L"emailcap:EmailResourceType/EmailAccounts", L"", 0},
    {L"dscap:DigitalSendResourceType/EmailAccountTest", L"", 0},
    {L"dscap:DigitalSendResourceType/EmailAccountTestResult", L"", 0},
    {L"cal:CalibrationType/ManualSupportedPatterns", L"", 0},
    {L"cal:CalibrationType/ManualSelectedPatterns", L"", 0},
    {L"io:IoMgmtResourceType/ActiveProfile", L"", 0},
    {L"io:IoMgmtResourceType/Adapters", L"", 0},
    {L"io:IoMgmtResourceType/EthernetAdapter", L"", 0},
    {L"io:IoMgmtResourceType/WifiAdapter", L"", 0},
    {L"io:IoMgmtResourceType/Protocols", L"", 0},
    {L"io:IoMgmtResourceType/Profiles", L"", 0},
    {L"io:IoMgmtResourceType/Profile", L"", 0},
    {L"io:IoMgmtResourceType/WifiNetworks", L"", 0},
    {L"io:IoMgmtResourceType/AccessPointAdapter", L"", 0},
    {L"io:IoMgmtResourceType/VsaCodes", L"", 0},
    {L"qn:QuenpostResourceType/QuenpostConfigDyn", L"", 0},
    {L"qn:QuenpostResourceType/UsageDataCollectionSetting", L"", 0},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", L"", 0},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction", L"", 0},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", L"", 0},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdate", L"", 0},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateDyn", L"", 0},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState", L"", 0},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateAction", L"", 0},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", L"", 0},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo", L"", 0},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig", L"", 0},
    {L"rdd:DiskDriveResourceType/DiskClaimState", L"", 0},
};

}  // namespace

// Unknown names, including the empty one, give null. Only descriptors already constructed are
// found, so a call from another translation unit's static initialiser can miss keys that are not
// yet registered.
const ResourceTypeDescriptor* LookupResourceType(const std::wstring& name)
{
    const auto& registry = Registry();
    const auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}

std::size_t ResourceTypeCount()
{
    // Counts distinct names, so a duplicate name counts once.
    return Registry().size();
}

// The table is keyed by descriptor pointer, so lookups compare addresses rather than strings once
// the name has been resolved.
HRESULT CResourceUriTable::SetResourceURI(const std::wstring& name, const std::wstring& uri)
{
    const ResourceTypeDescriptor* descriptor = LookupResourceType(name);
    // Unknown keys are ignored yet still report success; nothing is stored for them.
    if (descriptor == nullptr) return S_OK;
    try {
        // The lock guards m_uris against concurrent SetResourceURI and GetURI calls on the same
        // table.
        std::lock_guard<std::mutex> lock(m_lock);
        // A key's default path is answered without an entry: most printers
        // announce the defaults, and every live service instance has a table.
        if (uri == descriptor->DefaultURI())
            m_uris.erase(descriptor);
        else
            m_uris[descriptor] = uri;
    } catch (const std::bad_alloc&) {
        // Only allocation failure, in the map insert or the string copy, is reported.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Returns the override when one was set, else the key's default path. Unknown keys give an empty
// string, and so do keys with an empty default and no override.
std::wstring CResourceUriTable::GetURI(const std::wstring& name) const
{
    const ResourceTypeDescriptor* descriptor = LookupResourceType(name);
    if (descriptor == nullptr) return std::wstring();
    {
        // The lock covers only the map lookup and the copy of the found string; the default path
        // is built after it is released.
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_uris.find(descriptor);
        if (it != m_uris.end()) return it->second;
    }
    return std::wstring(descriptor->DefaultURI());
}

// Free-function form that forwards to the table's member.
HRESULT SetResourceURI(CResourceUriTable& table, const std::wstring& name, const std::wstring& uri)
{
    return table.SetResourceURI(name, uri);
}

HRESULT GetJobUrlPath(std::wstring& url)
{
    // The path form is the callers' to accept; a control character would
    // split the request that the path goes into.
    if (url.empty() || url.front() == L'/') return E_FAIL;
    for (const wchar_t c : url)
        if (static_cast<char32_t>(c) < 0x20 || c == 0x7F) return E_FAIL;
    std::size_t hit = std::wstring::npos;
    // hit starts at npos, so the first search begins at 0 and each later one just past the
    // previous slash; fewer than three slashes, as in "host/Jobs", fail.
    for (int count = 0; count < 3; ++count) {
        hit = url.find(L'/', hit == std::wstring::npos ? 0 : hit + 1);
        if (hit == std::wstring::npos) return E_FAIL;
    }
    // The third slash itself is kept, so the result always starts with '/'.
    url.erase(0, hit);
    return S_OK;
}

}  // namespace ZRDeviceModel
