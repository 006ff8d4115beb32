// Initialisation and the interface manifests: which resources the adaptor
// registers with the printer's document cache, and where their paths come
// from (the printer's own table of announced paths).
#include <iterator>

#include "ConfigDataAdaptor.h"
#include "ServiceModelLog.h"
#include "devicemodel/common/ManifestDataAdaptorHelper.h"
#include "io/IDeviceConnection.h"

// Registers the adaptor's resources with the document cache, choosing each resource's path from
// the cache's resource URI table. Initialize registers a fixed base set, plus the disk-drive pair
// when the table holds a disk-drive manifest path. Each interface is described by a row in
// kManifests. ParseManifest reads a row at most once to completion per adaptor, tracked in
// m_manifests. Through ReadInterfaceManifest and RegisterManifestResource, that read first writes
// the manifest's announced path into the table and then registers the resource at that path. Rows
// marked kept store their parsed manifest in m_manifests for later helpers.
ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

using ManifestResource = CConfigDataAdaptor::ManifestResource;

// 30 s is the minimum read timeout while a slow manifest is read. A larger existing timeout is
// left alone.
constexpr ULONG kManifestReadTimeoutMs = 30000;

// Resources every operation may need although the discovery tree may not list them.
const wchar_t* const kBaseResources[] = {L"job:Jobs", L"job:Job", L"ipcap:InternalPrintCap",
                                         L"kovr:qmKovrProductConfigDyn"};
// These are registered in Initialize only when the URI table holds a path for
// kovr:qmKovrDiskDriveManifest.
const wchar_t* const kDiskDriveResources[] = {L"rdd:DiskDriveResourceType/DiskClaimState",
                                              L"rdd:DiskDriveResourceType/DiskDriveCap"};

// Each entry holds a resource key, a required verb and a log name. A verb of 0 means no verb is
// needed to choose between several announced paths.
const ManifestResource kIoMgmtResources[] = {
    {L"io:IoMgmtResourceType/ActiveProfile", 0, L"ActiveProfile"},
    {L"io:IoMgmtResourceType/Adapters", 0, L"Adapters"},
    {L"io:IoMgmtResourceType/EthernetAdapter", 0, L"EthernetAdapter"},
    {L"io:IoMgmtResourceType/WifiAdapter", 0, L"WifiAdapter"},
    {L"io:IoMgmtResourceType/Protocols", 0, L"Protocols"},
    {L"io:IoMgmtResourceType/Profiles", 0, L"Profiles"},
    {L"io:IoMgmtResourceType/Profile", 0, L"Profile"},
    {L"io:IoMgmtResourceType/WifiNetworks", 0, L"WifiNetworks"},
    {L"io:IoMgmtResourceType/VsaCodes", 0, L"VsaCodes"},
};
// The session resource requires Post. If the manifest lists several paths for it, the first one
// whose verbs include Post is chosen.
const ManifestResource kCalibrationResources[] = {
    {L"cal:CalibrationType/CalibrationState", 0, L"CalibrationState"},
    {L"cal:CalibrationType/CalibrationSession", ResourceVerbs::Post, L"CalibrationSession"},
    {L"cal:CalibrationType/ManualSupportedPatterns", 0, L"ManualSupportedPatterns"},
    {L"cal:CalibrationType/ManualSelectedPatterns", 0, L"ManualSelectedPatterns"},
};
const ManifestResource kSubscriptionResources[] = {
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionCap", 0, L"ConsumableSubscriptionCap"},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo", 0, L"ConsumableSubscriptionInfo"},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig", 0, L"ConsumableSubscriptionConfig"},
};
const ManifestResource kQuenpostResources[] = {
    {L"qn:QuenpostResourceType/QuenpostConfigCap", 0, L"QuenpostConfigCap"},
    {L"qn:QuenpostResourceType/QuenpostConfigDyn", 0, L"QuenpostConfigDyn"},
    {L"qn:QuenpostResourceType/UsageDataCollectionSetting", 0, L"UsageDataCollectionSetting"},
};
const ManifestResource kWebFWUpdateResources[] = {
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", 0, L"WebFirmwareUpdateState"},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction", 0, L"WebFirmwareUpdateAction"},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", ResourceVerbs::Post, L"WebFirmwareUpdateSession"},
};
const ManifestResource kKovrFWUpdateResources[] = {
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdate", 0, L"FirmwareUpdate"},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateDyn", 0, L"FirmwareUpdateDyn"},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState", 0, L"FirmwareUpdateState"},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateAction", 0, L"FirmwareUpdateAction"},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", 0, L"FirmwareUpdateConfig"},
};
// These keys repeat kDiskDriveResources, so reading this manifest re-registers both resources at
// the paths the manifest announces.
const ManifestResource kDiskDriveManifestResources[] = {
    {L"rdd:DiskDriveResourceType/DiskClaimState", 0, L"DiskDrive"},
    {L"rdd:DiskDriveResourceType/DiskDriveCap", 0, L"DiskDriveCap"},
};

// Manifest failures after which the interface counts as absent for the session.
bool IsFinalManifestFailure(HRESULT hr)
{
    // Any other failure leaves the manifest pending, so the next ParseManifest call reads it
    // again.
    return hr == DM_E_TYPE_NOT_REGISTERED || hr == DM_E_NO_RESOURCE_NODE || hr == DM_E_NO_RESOURCE_MAP ||
           hr == DM_E_NO_MANIFEST_ROOT;
}

// Registers a resource at the path this printer's table holds for it now.
HRESULT RegisterWithCurrentUri(IXmlDocumentCache& cache, const std::wstring& key)
{
    // A key without a type descriptor cannot be registered. The volatile flag passed to the cache
    // comes from that descriptor.
    const ResourceTypeDescriptor* descriptor = LookupResourceType(key);
    if (descriptor == nullptr) return E_INVALIDARG;
    // This uses whatever path the table holds for the key at this moment. RegisterManifestResource
    // sets that path just before calling here.
    return cache.RegisterResource(key, cache.ResourceUris().GetURI(key), descriptor->Volatile(), std::wstring());
}

}  // namespace

ZRIOStack::IDeviceConnection* CConfigDataAdaptor::Connection() const
{
    // This returns null when there is no HTTP client. Both timeout adjustments in these files then
    // skip the connection.
    return m_client ? m_client->GetConnection() : nullptr;
}

HRESULT CConfigDataAdaptor::Initialize(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::Initialize");
    HRESULT hr = CDataAdaptorImpl::Initialize(progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // The loop stops at the first base resource that fails, and that failure becomes hr.
    for (const wchar_t* key : kBaseResources) {
        hr = RegisterWithCurrentUri(*m_cache.Get(), key);
        if (FAILED(hr)) break;
    }
    // The announced flag is set from the table alone, even if a base registration failed.
    // GetDiskDriveConfig later reports it as Supported.
    if (!m_cache->ResourceUris().GetURI(L"kovr:qmKovrDiskDriveManifest").empty()) {
        m_diskDriveAnnounced = true;
        for (const wchar_t* key : kDiskDriveResources) {
            // The check comes before each registration, so a base failure skips every disk-drive
            // registration and is returned as the result.
            if (FAILED(hr)) break;
            hr = RegisterWithCurrentUri(*m_cache.Get(), key);
        }
    }
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::RegisterManifestResource(const CManifestInformation& manifest,
                                                     const std::wstring& resourceType, LONG requiredVerb)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::RegisterManifestResource");
    if (!m_cache) return zrLog.SetResult(E_UNEXPECTED);
    std::vector<ResourceDescription> descriptions;
    // Any failure to describe the resource becomes E_FAIL, so the original code is not passed on.
    if (FAILED(manifest.GetResourceDescription(resourceType, descriptions))) return zrLog.SetResult(E_FAIL);
    CResourceUriTable& uris = m_cache->ResourceUris();
    HRESULT hr = S_OK;
    // A single description is used whatever its verbs. When there are several descriptions, a path
    // is chosen only if a verb is required and some description offers it. Otherwise the table
    // keeps its previous path and the resource is registered there.
    if (descriptions.size() == 1) {
        hr = uris.SetResourceURI(resourceType, descriptions.front().ResourceURI);
    } else if (requiredVerb != 0) {
        for (const ResourceDescription& description : descriptions) {
            if (description.Verbs.count(requiredVerb) != 0) {
                hr = uris.SetResourceURI(resourceType, description.ResourceURI);
                break;
            }
        }
    }
    if (FAILED(hr)) return zrLog.SetResult(hr);
    return zrLog.SetResult(RegisterWithCurrentUri(*m_cache.Get(), resourceType));
}

// One interface manifest: the trace name of its read, its types, its
// resources, whether it is kept, whether the printer builds it slowly.
struct CConfigDataAdaptor::ManifestRow {
    const wchar_t* scope;
    const wchar_t* type;
    // This type is read only when the primary type is reported as not registered. The disk-drive
    // row names the same type twice, so its retry reads the same type again.
    const wchar_t* fallbackType;
    const ManifestResource* resources;
    // Row deduces this count from the array's size, so it always matches the array's length.
    std::size_t count;
    // A kept row parses into m_manifests' stored manifest. Any other row parses into a temporary
    // whose contents are dropped once registration is done.
    bool kept;
    bool slow;
};

namespace {

template <std::size_t N>
constexpr CConfigDataAdaptor::ManifestRow Row(const wchar_t* scope, const wchar_t* type, const wchar_t* fallbackType,
                                              const ManifestResource (&resources)[N], bool kept = false,
                                              bool slow = false)
{
    return {scope, type, fallbackType, resources, N, kept, slow};
}

// By CConfigDataAdaptor::Manifest.
const CConfigDataAdaptor::ManifestRow kManifests[] = {
    Row(L"ZRDeviceModel::CConfigDataAdaptor::ParseIoMgmtManifest", L"kovr:qmKovrIoMgmt", nullptr, kIoMgmtResources,
        true, true),
    Row(L"ZRDeviceModel::CConfigDataAdaptor::ParseCalibrationManifest", L"kovr:qmTovnCalibrationManifest", nullptr,
        kCalibrationResources, true),
    Row(L"ZRDeviceModel::CConfigDataAdaptor::ParseSubscriptionManifest", L"kovr:qmKovrConsumableSubscriptionManifest",
        nullptr, kSubscriptionResources, true),
    Row(L"ZRDeviceModel::CConfigDataAdaptor::ParseQuenpostManifest", L"kovr:qmQuenpostManifest", nullptr,
        kQuenpostResources),
    Row(L"ZRDeviceModel::CConfigDataAdaptor::ParseWebFWUpdateManifest", L"qmWebFirmwareUpdateManifest", nullptr,
        kWebFWUpdateResources),
    Row(L"ZRDeviceModel::CConfigDataAdaptor::ParseWebFWUpdateKovrManifest", L"kovr:qmKovrFirmwareUpdateManifest",
        L"qmFirmwareUpdateManifest", kKovrFWUpdateResources),
    Row(L"ZRDeviceModel::CConfigDataAdaptor::ParseDiskDriveManifest", L"kovr:qmKovrDiskDriveManifest",
        L"kovr:qmKovrDiskDriveManifest", kDiskDriveManifestResources),
};

}  // namespace

// done tells ParseManifest whether to stop retrying. It becomes true after a final failure or
// after the resources have been registered, and stays false for any other parse failure.
HRESULT CConfigDataAdaptor::ReadInterfaceManifest(const ManifestRow& row, CManifestInformation& info, bool& done,
                                                  ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ReadInterfaceManifest");
    done = false;
    CManifestDataAdaptorHelper helper(m_cache.Get());
    HRESULT hr = helper.ParseManifest(row.type, &info, progress);
    if (hr == DM_E_TYPE_NOT_REGISTERED && row.fallbackType != nullptr)
        hr = helper.ParseManifest(row.fallbackType, &info, progress);
    if (IsFinalManifestFailure(hr)) {
        done = true;
        return zrLog.SetResult(DM_E_INTERFACE_UNAVAILABLE);
    }
    if (FAILED(hr)) return zrLog.SetResult(hr);
    // A failed registration is only logged. The remaining resources are still tried, and the parse
    // result is returned.
    for (std::size_t i = 0; i < row.count; ++i)
        if (FAILED(RegisterManifestResource(info, row.resources[i].key, row.resources[i].requiredVerb)))
            ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to register %s resource", row.resources[i].name);
    done = true;
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::ParseManifest(Manifest which, ZRUtils::IProgress* progress)
{
    // Both arrays are indexed by the enum value, so the rows in kManifests must stay in the same
    // order as the Manifest values.
    const ManifestRow& row = kManifests[static_cast<int>(which)];
    ManifestState& state = m_manifests[static_cast<int>(which)];
    ZR_LOG_SCOPE(row.scope);
    HRESULT hr = S_OK;
    // Once the read is done, later calls skip it. After that, only the kept-manifest check below
    // can turn the result into a failure.
    if (state.pending) {
        // The printer builds a slow manifest late: give the read more time.
        ZRIOStack::IDeviceConnection* connection = row.slow ? Connection() : nullptr;
        // Example: an existing timeout of 15000 is raised to 30000 and restored to 15000
        // afterwards. An existing 60000 is left unchanged, and a row that is not slow leaves the
        // timeout untouched.
        const ULONG previous = connection != nullptr ? connection->GetReadTimeout() : 0;
        if (connection != nullptr && previous < kManifestReadTimeoutMs)
            connection->SetReadTimeout(kManifestReadTimeoutMs);
        // Of a manifest that is not kept, only the registrations outlive the call.
        CManifestInformation read;
        bool done = false;
        hr = ReadInterfaceManifest(row, row.kept ? state.kept : read, done, progress);
        // A transient failure keeps the read pending for the next call, while success or a final
        // failure ends it.
        state.pending = !done;
        if (connection != nullptr && previous != 0) connection->SetReadTimeout(previous);
    }
    // A kept manifest that turned out empty offers the interface nothing.
    if (row.kept && SUCCEEDED(hr) && state.kept.GetResourceMap().empty()) hr = DM_E_INTERFACE_UNAVAILABLE;
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::GetCalibrationManifest(CManifestInformation& manifest, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCalibrationManifest");
    HRESULT hr = S_OK;
    // The manifest is re-read only while the kept copy is still empty. On success, the kept copy
    // is copied into the caller's manifest.
    if (KeptManifest(Manifest::Calibration).GetResourceMap().empty())
        hr = ParseManifest(Manifest::Calibration, progress);
    if (SUCCEEDED(hr)) manifest = KeptManifest(Manifest::Calibration);
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::GetSubscriptionManifest(CManifestInformation& manifest, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSubscriptionManifest");
    HRESULT hr = S_OK;
    if (KeptManifest(Manifest::Subscription).GetResourceMap().empty())
        hr = ParseManifest(Manifest::Subscription, progress);
    if (SUCCEEDED(hr)) manifest = KeptManifest(Manifest::Subscription);
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
