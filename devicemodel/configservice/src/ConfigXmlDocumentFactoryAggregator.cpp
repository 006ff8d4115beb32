/*
 * Builds the XML document factories for every resource type the configuration service reads or
 * writes, and gives them to this aggregator through ShareFactories. The first Initialize in the
 * process walks Rows in order and makes each factory with the manifest or the config constructor.
 * It files each one in a map under the resource type the factory itself reports, and later calls
 * reuse that map and its result. A row that fails is traced by its label and marks the whole set
 * as failed, but the map is still shared with the rows that worked.
 */
#include "ConfigXmlDocumentFactoryAggregator.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ServiceModelLog.h"
#include "devicemodel/common/KovrXmlDocumentFactories.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

// A resource type and the name its failure line gives it; a manifest row
// names a manifest resource type.
struct FactoryRow {
    // The label appears only in the failure trace, and several rows share one, so it does not
    // identify a row.
    const wchar_t* label;
    // This string is passed to the factory's constructor; the map key is whatever the factory
    // reports back.
    const wchar_t* type;
    // When true, the row uses NewKovrManifestFactory instead of NewConfigXsdFactory.
    bool manifest = false;
};

// Every resource type the service reads or writes, in registration order.
const std::vector<FactoryRow>& Rows()
{
    // Built on first use. If two factories report the same type, the later row's Assign replaces
    // the earlier entry.
    static const std::vector<FactoryRow> rows = {
        {L"CDiscoveryTreeXmlDocumentFactory", ResourceTypes::DiscoveryTree.Name()},
        {L"CConsumableConfigCapXmlDocumentFactory", L"kovr:qmKovrConsumableConfigCap"},
        {L"CConsumableConfigDynXmlDocumentFactory", L"kovr:qmKovrConsumableConfigDyn"},
        {L"CFWJobXmlDocumentFactory", ResourceTypes::Job.Name()},
        {L"CFWJobsXmlDocumentFactory", ResourceTypes::Jobs.Name()},
        {L"CKovrManifestXmlDocumentFactory", L"kovr:qmKovrInternalPrintIfc", true},
        {L"CProductConfigDynXmlDocumentFactory", ResourceTypes::ProductConfigDyn.Name()},
        {L"CProductConfigCapXmlDocumentFactory", ResourceTypes::ProductConfigCap.Name()},
        {L"CInternalPrintCapXmlDocumentFactory", ResourceTypes::InternalPrintCap.Name()},
        {L"CInternalPrintDynXmlDocumentFactory", ResourceTypes::InternalPrintDyn.Name()},
        {L"CKovrManifestXmlDocumentFactory(CalibrationManifest)", L"kovr:qmTovnCalibrationManifest", true},
        {L"CCalibrationStateXmlDocumentFactory", L"cal:CalibrationType/CalibrationState"},
        {L"CManualSupportedPatternsXmlDocumentFactory", L"cal:CalibrationType/ManualSupportedPatterns"},
        {L"CManualSelectedPatternsXmlDocumentFactory", L"cal:CalibrationType/ManualSelectedPatterns"},
        {L"CShopForSuppliesXmlDocumentFactory", L"kovr:qmKovrShopForSupplies"},
        {L"CProductStatusDynXmlDocumentFactory", ResourceTypes::ProductStatusDyn.Name()},
        {L"CKovrManifestXmlDocumentFactory", L"kovr:qmKovrIoMgmt", true},
        {L"CAdaptersXmlDocumentFactory", L"io:IoMgmtResourceType/Adapters"},
        {L"CAdapterXmlDocumentFactory(EthernetAdapter)", L"io:IoMgmtResourceType/EthernetAdapter"},
        {L"CAdapterXmlDocumentFactory(WifiAdapter)", L"io:IoMgmtResourceType/WifiAdapter"},
        {L"CWifiNetworksXmlDocumentFactory", L"io:IoMgmtResourceType/WifiNetworks"},
        {L"CProfilesXmlDocumentFactory", L"io:IoMgmtResourceType/Profiles"},
        {L"CProfileXmlDocumentFactory(Profile)", L"io:IoMgmtResourceType/Profile"},
        {L"CProfileXmlDocumentFactory(ActiveProfile)", L"io:IoMgmtResourceType/ActiveProfile"},
        {L"CProtocolsXmlDocumentFactory", L"io:IoMgmtResourceType/Protocols"},
        {L"CVsaCodesXmlDocumentFactory(VsaCodes)", L"io:IoMgmtResourceType/VsaCodes"},
        {L"CProductUsageDynXmlDocumentFactory_Config", L"kovr:qmKovrProductUsageDyn"},
        {L"CNetAppsCapXmlDocumentFactory", L"kovr:qmKovrNetAppsCap"},
        {L"CNetAppsDynXmlDocumentFactory", L"kovr:qmKovrNetAppsDyn"},
        {L"CKovrManifestXmlDocumentFactory", L"kovr:qmQuenpostManifest", true},
        {L"CQuenpostConfigCapXmlDocumentFactory", L"qn:QuenpostResourceType/QuenpostConfigCap"},
        {L"CQuenpostConfigDynXmlDocumentFactory", L"qn:QuenpostResourceType/QuenpostConfigDyn"},
        {L"CUsageDataCollectionSettingXmlDocumentFactory", L"qn:QuenpostResourceType/UsageDataCollectionSetting"},
        {L"CKovrManifestXmlDocumentFactory", L"qmWebFirmwareUpdateManifest", true},
        {L"CWebFirmwareUpdateStateXmlDocumentFactory", L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState"},
        {L"CWebFirmwareUpdateStateXmlDocumentFactory", L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession"},
        {L"CKovrManifestXmlDocumentFactory", L"qmFirmwareUpdateManifest", true},
        {L"CKovrManifestXmlDocumentFactory", L"kovr:qmKovrFirmwareUpdateManifest", true},
        {L"CWebFWUpdateKovrXmlDocumentFactory", L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState"},
        {L"CFirmwareUpdateConfigXmlDocumentFactory", L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig"},
        {L"CMediaHandlingCapXmlDocumentFactory", L"kovr:qmKovrMediaHandlingCap"},
        {L"CMediaHandlingDynXmlDocumentFactory", L"kovr:qmKovrMediaHandlingDyn"},
        {L"CKovrManifestXmlDocumentFactory", L"kovr:qmKovrConsumableSubscriptionManifest", true},
        {L"CConsumableSubscriptionInfoXmlDocumentFactory",
         L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo"},
        {L"CConsumableSubscriptionConfigXmlDocumentFactory",
         L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig"},
        {L"CKovrManifestXmlDocumentFactory", L"kovr:qmKovrDiskDriveManifest", true},
        {L"CDiskDriveCapXmlDocumentFactory", L"rdd:DiskDriveResourceType/DiskDriveCap"},
        {L"CDiskDriveXmlDocumentFactory", L"rdd:DiskDriveResourceType/DiskClaimState"},
    };
    return rows;
}

}  // namespace

CConfigXmlDocumentFactoryAggregator::CConfigXmlDocumentFactoryAggregator()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigXmlDocumentFactoryAggregator::CConfigXmlDocumentFactoryAggregator");
}

CConfigXmlDocumentFactoryAggregator::~CConfigXmlDocumentFactoryAggregator()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigXmlDocumentFactoryAggregator::~CConfigXmlDocumentFactoryAggregator");
}

HRESULT CConfigXmlDocumentFactoryAggregator::Initialize()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CConfigXmlDocumentFactoryAggregator::Initialize");
    // The factories hold nothing of a printer: every service of the process
    // shares one set, made by the first Initialize that gets through.
    static std::mutex lock;
    static std::shared_ptr<const FactoryMap> shared;
    static HRESULT sharedResult = S_OK;
    // The lock is held for the whole build, so concurrent first calls wait and the map is built
    // once.
    std::lock_guard<std::mutex> guard(lock);
    if (!shared) {
        auto factories = std::make_shared<FactoryMap>();
        bool failed = false;
        for (const FactoryRow& row : Rows()) {
            IXsdFactory* factory = nullptr;
            try {
                // Only std::bad_alloc is caught here.
                factory = row.manifest ? NewKovrManifestFactory(row.type) : NewConfigXsdFactory(row.type);
            } catch (const std::bad_alloc& e) {
                ZR_LOG(ZRLogging::LOG_EXCEPTION,
                       L"CConfigXmlDocumentFactoryAggregator::Initialize: memory allocation failure \"%S\" on some "
                       L"XML document factory",
                       e.what());
                // This returns before `shared` is set, so the next call starts again from the
                // first row; factories made so far are released with `factories`.
                return zrLog.SetResult(E_OUTOFMEMORY);
            }
            HRESULT hr = E_INVALIDARG;  // a type without a row
            if (factory != nullptr) {
                factory->AddRef();  // so a refused factory is freed below
                std::wstring type;
                // For example, the manifest row for L"kovr:qmKovrIoMgmt" is filed under whatever
                // GetResourceType returns, not under the row's string.
                hr = factory->GetResourceType(type);
                if (SUCCEEDED(hr)) (*factories)[type].Assign(factory);
                factory->Release();
            }
            // A failed row does not stop the loop; the remaining rows are still registered.
            if (FAILED(hr)) {
                // The label is spliced into the format string, and the %08X receives hr.
                const std::wstring line = L"CConfigXmlDocumentFactoryAggregator::Initialize -- failed to register " +
                                          std::wstring(row.label) + L", HR = 0x%08X";
                ZR_LOG(ZRLogging::LOG_ERROR, line.c_str(), hr);
                failed = true;
            }
        }
        // The map is published even when some rows failed, so later services get the same partial
        // set.
        shared = std::move(factories);
        sharedResult = failed ? E_FAIL : S_OK;
    }
    // Every aggregator in the process receives the same const map.
    ShareFactories(shared);
    // Later calls return the first build's result; for example, E_FAIL stays even though nothing
    // is rebuilt.
    return zrLog.SetResult(sharedResult);
}

}  // namespace ZRDeviceModel
