// Initialisation and the interface manifests: which resources the adaptor
// registers with the printer's document cache, and where their paths come
// from (the printer's own table of announced paths).
#include <iterator>

#include "ConfigDataAdaptor.h"
#include "ServiceModelLog.h"
#include "devicemodel/common/ManifestDataAdaptorHelper.h"
#include "io/IDeviceConnection.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

namespace ZRDeviceModel {

namespace {

using ManifestResource = CConfigDataAdaptor::ManifestResource;

constexpr ULONG kManifestReadTimeoutMs = 30000;

// Resources every operation may need although the discovery tree may not list them.
const wchar_t* const kBaseResources[] = {L"job:Jobs", L"job:Job", L"ipcap:InternalPrintCap",
                                         L"kovr:qmKovrProductConfigDyn"};
const wchar_t* const kDiskDriveResources[] = {L"rdd:DiskDriveResourceType/DiskClaimState",
                                              L"rdd:DiskDriveResourceType/DiskDriveCap"};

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
const ManifestResource kDiskDriveManifestResources[] = {
    {L"rdd:DiskDriveResourceType/DiskClaimState", 0, L"DiskDrive"},
    {L"rdd:DiskDriveResourceType/DiskDriveCap", 0, L"DiskDriveCap"},
};

// Manifest failures after which the interface counts as absent for the session.
bool IsFinalManifestFailure(HRESULT hr)
{
    return hr == DM_E_TYPE_NOT_REGISTERED || hr == DM_E_NO_RESOURCE_NODE || hr == DM_E_NO_RESOURCE_MAP ||
           hr == DM_E_NO_MANIFEST_ROOT;
}

// Registers a resource at the path this printer's table holds for it now.
HRESULT RegisterWithCurrentUri(IXmlDocumentCache& cache, const std::wstring& key)
{
    const ResourceTypeDescriptor* descriptor = LookupResourceType(key);
    if (descriptor == nullptr) return E_INVALIDARG;
    return cache.RegisterResource(key, cache.ResourceUris().GetURI(key), descriptor->Volatile(), std::wstring());
}

}  // namespace

ZRIOStack::IDeviceConnection* CConfigDataAdaptor::Connection() const
{
    return m_client ? m_client->GetConnection() : nullptr;
}

HRESULT CConfigDataAdaptor::Initialize(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::Initialize");
    HRESULT hr = CDataAdaptorImpl::Initialize(progress);
    if (FAILED(hr)) return zrLog.SetResult(hr);
    for (const wchar_t* key : kBaseResources) {
        hr = RegisterWithCurrentUri(*m_cache.Get(), key);
        if (FAILED(hr)) break;
    }
    if (!m_cache->ResourceUris().GetURI(L"kovr:qmKovrDiskDriveManifest").empty()) {
        m_diskDriveAnnounced = true;
        for (const wchar_t* key : kDiskDriveResources) {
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
    if (FAILED(manifest.GetResourceDescription(resourceType, descriptions))) return zrLog.SetResult(E_FAIL);
    CResourceUriTable& uris = m_cache->ResourceUris();
    HRESULT hr = S_OK;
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

HRESULT CConfigDataAdaptor::ReadInterfaceManifest(const wchar_t* type, const wchar_t* fallbackType,
                                                  const ManifestResource* resources, std::size_t count,
                                                  CManifestInformation& info, bool& done,
                                                  ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ReadInterfaceManifest");
    done = false;
    CManifestDataAdaptorHelper helper(m_cache.Get());
    HRESULT hr = helper.ParseManifest(type, &info, progress);
    if (hr == DM_E_TYPE_NOT_REGISTERED && fallbackType != nullptr)
        hr = helper.ParseManifest(fallbackType, &info, progress);
    if (IsFinalManifestFailure(hr)) {
        done = true;
        return zrLog.SetResult(DM_E_INTERFACE_UNAVAILABLE);
    }
    if (FAILED(hr)) return zrLog.SetResult(hr);
    for (std::size_t i = 0; i < count; ++i)
        if (FAILED(RegisterManifestResource(info, resources[i].key, resources[i].requiredVerb)))
            ZR_LOG(ZRLogging::LOG_ERROR, L"Failed to register %s resource", resources[i].name);
    done = true;
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::ReadPendingManifest(bool& pending, const wchar_t* type, const wchar_t* fallbackType,
                                                const ManifestResource* resources, std::size_t count,
                                                ZRUtils::IProgress* progress)
{
    if (!pending) return S_OK;
    // Only the registrations outlive the call.
    CManifestInformation info;
    bool done = false;
    const HRESULT hr = ReadInterfaceManifest(type, fallbackType, resources, count, info, done, progress);
    pending = !done;
    return hr;
}

HRESULT CConfigDataAdaptor::RequireResources(HRESULT hr, const CManifestInformation& info)
{
    return SUCCEEDED(hr) && info.GetResourceMap().empty() ? DM_E_INTERFACE_UNAVAILABLE : hr;
}

HRESULT CConfigDataAdaptor::ParseIoMgmtManifest(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseIoMgmtManifest");
    HRESULT hr = S_OK;
    if (m_ioMgmtManifestPending) {
        // The printer builds this manifest slowly: give the read more time.
        ZRIOStack::IDeviceConnection* connection = Connection();
        const ULONG previous = connection != nullptr ? connection->GetReadTimeout() : 0;
        if (connection != nullptr && previous < kManifestReadTimeoutMs)
            connection->SetReadTimeout(kManifestReadTimeoutMs);
        bool done = false;
        hr = ReadInterfaceManifest(L"kovr:qmKovrIoMgmt", nullptr, kIoMgmtResources, std::size(kIoMgmtResources),
                                   m_ioMgmtManifest, done, progress);
        if (done) m_ioMgmtManifestPending = false;
        if (connection != nullptr && previous != 0) connection->SetReadTimeout(previous);
    }
    return zrLog.SetResult(RequireResources(hr, m_ioMgmtManifest));
}

HRESULT CConfigDataAdaptor::ParseCalibrationManifest(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseCalibrationManifest");
    HRESULT hr = S_OK;
    if (!m_calibrationManifestParsed)
        hr = ReadInterfaceManifest(L"kovr:qmTovnCalibrationManifest", nullptr, kCalibrationResources,
                                   std::size(kCalibrationResources), m_calibrationManifest,
                                   m_calibrationManifestParsed, progress);
    return zrLog.SetResult(RequireResources(hr, m_calibrationManifest));
}

HRESULT CConfigDataAdaptor::ParseSubscriptionManifest(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseSubscriptionManifest");
    HRESULT hr = S_OK;
    if (!m_subscriptionManifestParsed)
        hr = ReadInterfaceManifest(L"kovr:qmKovrConsumableSubscriptionManifest", nullptr, kSubscriptionResources,
                                   std::size(kSubscriptionResources), m_subscriptionManifest,
                                   m_subscriptionManifestParsed, progress);
    return zrLog.SetResult(RequireResources(hr, m_subscriptionManifest));
}

HRESULT CConfigDataAdaptor::ParseQuenpostManifest(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseQuenpostManifest");
    return zrLog.SetResult(ReadPendingManifest(m_cloudManifestPending, L"kovr:qmQuenpostManifest", nullptr,
                                               kQuenpostResources, std::size(kQuenpostResources), progress));
}

HRESULT CConfigDataAdaptor::ParseWebFWUpdateManifest(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseWebFWUpdateManifest");
    return zrLog.SetResult(ReadPendingManifest(m_webFWUpdateManifestPending, L"qmWebFirmwareUpdateManifest", nullptr,
                                               kWebFWUpdateResources, std::size(kWebFWUpdateResources), progress));
}

HRESULT CConfigDataAdaptor::ParseWebFWUpdateKovrManifest(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseWebFWUpdateKovrManifest");
    return zrLog.SetResult(ReadPendingManifest(m_kovrFWUpdateManifestPending, L"kovr:qmKovrFirmwareUpdateManifest",
                                               L"qmFirmwareUpdateManifest", kKovrFWUpdateResources,
                                               std::size(kKovrFWUpdateResources), progress));
}

HRESULT CConfigDataAdaptor::ParseDiskDriveManifest(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::ParseDiskDriveManifest");
    return zrLog.SetResult(ReadPendingManifest(m_diskDriveManifestPending, L"kovr:qmKovrDiskDriveManifest",
                                               L"kovr:qmKovrDiskDriveManifest", kDiskDriveManifestResources,
                                               std::size(kDiskDriveManifestResources), progress));
}

HRESULT CConfigDataAdaptor::GetCalibrationManifest(CManifestInformation& manifest, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetCalibrationManifest");
    HRESULT hr = S_OK;
    if (m_calibrationManifest.GetResourceMap().empty()) hr = ParseCalibrationManifest(progress);
    if (SUCCEEDED(hr)) manifest = m_calibrationManifest;
    return zrLog.SetResult(hr);
}

HRESULT CConfigDataAdaptor::GetSubscriptionManifest(CManifestInformation& manifest, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigDataAdaptor::GetSubscriptionManifest");
    HRESULT hr = S_OK;
    if (m_subscriptionManifest.GetResourceMap().empty()) hr = ParseSubscriptionManifest(progress);
    if (SUCCEEDED(hr)) manifest = m_subscriptionManifest;
    return zrLog.SetResult(hr);
}

}  // namespace ZRDeviceModel
