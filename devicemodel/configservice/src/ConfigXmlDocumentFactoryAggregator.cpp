#include "ConfigXmlDocumentFactoryAggregator.h"

#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "ServiceModelLog.h"
#include "devicemodel/common/KovrXmlDocumentFactories.h"
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

struct FactoryRow {
    const wchar_t* label;  // as the failure line names it
    std::function<IXsdFactory*()> create;
};

IXsdFactory* Manifest(const wchar_t* key)
{
    return new CKovrManifestXmlDocumentFactory(key);
}

// Every resource type the service reads or writes, in registration order.
const std::vector<FactoryRow>& Rows()
{
    static const std::vector<FactoryRow> rows = {
        {L"CDiscoveryTreeXmlDocumentFactory", [] { return new CDiscoveryTreeXmlDocumentFactory(); }},
        {L"CConsumableConfigCapXmlDocumentFactory", [] { return new CConsumableConfigCapXmlDocumentFactory(); }},
        {L"CConsumableConfigDynXmlDocumentFactory", [] { return new CConsumableConfigDynXmlDocumentFactory(); }},
        {L"CFWJobXmlDocumentFactory", [] { return new CFWJobXmlDocumentFactory(); }},
        {L"CFWJobsXmlDocumentFactory", [] { return new CFWJobsXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrInternalPrintIfc"); }},
        {L"CProductConfigDynXmlDocumentFactory", [] { return new CProductConfigDynXmlDocumentFactory(); }},
        {L"CProductConfigCapXmlDocumentFactory", [] { return new CProductConfigCapXmlDocumentFactory(); }},
        {L"CInternalPrintCapXmlDocumentFactory", [] { return new CInternalPrintCapXmlDocumentFactory(); }},
        {L"CInternalPrintDynXmlDocumentFactory", [] { return new CInternalPrintDynXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory(CalibrationManifest)",
         [] { return Manifest(L"kovr:qmTovnCalibrationManifest"); }},
        {L"CCalibrationStateXmlDocumentFactory", [] { return new CCalibrationStateXmlDocumentFactory(); }},
        {L"CManualSupportedPatternsXmlDocumentFactory",
         [] { return new CManualSupportedPatternsXmlDocumentFactory(); }},
        {L"CManualSelectedPatternsXmlDocumentFactory",
         [] { return new CManualSelectedPatternsXmlDocumentFactory(); }},
        {L"CShopForSuppliesXmlDocumentFactory", [] { return new CShopForSuppliesXmlDocumentFactory(); }},
        {L"CProductStatusDynXmlDocumentFactory", [] { return new CProductStatusDynXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrIoMgmt"); }},
        {L"CAdaptersXmlDocumentFactory", [] { return new CAdaptersXmlDocumentFactory(); }},
        {L"CAdapterXmlDocumentFactory(EthernetAdapter)",
         [] { return new CAdapterXmlDocumentFactory(L"io:IoMgmtResourceType/EthernetAdapter"); }},
        {L"CAdapterXmlDocumentFactory(WifiAdapter)",
         [] { return new CAdapterXmlDocumentFactory(L"io:IoMgmtResourceType/WifiAdapter"); }},
        {L"CWifiNetworksXmlDocumentFactory", [] { return new CWifiNetworksXmlDocumentFactory(); }},
        {L"CProfilesXmlDocumentFactory", [] { return new CProfilesXmlDocumentFactory(); }},
        {L"CProfileXmlDocumentFactory(Profile)",
         [] { return new CProfileXmlDocumentFactory(L"io:IoMgmtResourceType/Profile"); }},
        {L"CProfileXmlDocumentFactory(ActiveProfile)",
         [] { return new CProfileXmlDocumentFactory(L"io:IoMgmtResourceType/ActiveProfile"); }},
        {L"CProtocolsXmlDocumentFactory", [] { return new CProtocolsXmlDocumentFactory(); }},
        {L"CVsaCodesXmlDocumentFactory(VsaCodes)", [] { return new CVsaCodesXmlDocumentFactory(); }},
        {L"CProductUsageDynXmlDocumentFactory_Config",
         [] { return new CProductUsageDynXmlDocumentFactory_Config(); }},
        {L"CNetAppsCapXmlDocumentFactory", [] { return new CNetAppsCapXmlDocumentFactory(); }},
        {L"CNetAppsDynXmlDocumentFactory", [] { return new CNetAppsDynXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmQuenpostManifest"); }},
        {L"CQuenpostConfigCapXmlDocumentFactory", [] { return new CQuenpostConfigCapXmlDocumentFactory(); }},
        {L"CQuenpostConfigDynXmlDocumentFactory", [] { return new CQuenpostConfigDynXmlDocumentFactory(); }},
        {L"CUsageDataCollectionSettingXmlDocumentFactory",
         [] { return new CUsageDataCollectionSettingXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"qmWebFirmwareUpdateManifest"); }},
        {L"CWebFirmwareUpdateStateXmlDocumentFactory",
         [] {
             return new CWebFirmwareUpdateStateXmlDocumentFactory(
                 L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState");
         }},
        {L"CWebFirmwareUpdateStateXmlDocumentFactory",
         [] {
             return new CWebFirmwareUpdateStateXmlDocumentFactory(
                 L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession");
         }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"qmFirmwareUpdateManifest"); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrFirmwareUpdateManifest"); }},
        {L"CWebFWUpdateKovrXmlDocumentFactory",
         [] {
             return new CWebFWUpdateKovrStateXmlDocumentFactory(
                 L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState");
         }},
        {L"CFirmwareUpdateConfigXmlDocumentFactory",
         [] {
             return new CFirmwareUpdateConfigXmlDocumentFactory(
                 L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig");
         }},
        {L"CMediaHandlingCapXmlDocumentFactory", [] { return new CMediaHandlingCapXmlDocumentFactory(); }},
        {L"CMediaHandlingDynXmlDocumentFactory", [] { return new CMediaHandlingDynXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrConsumableSubscriptionManifest"); }},
        {L"CConsumableSubscriptionInfoXmlDocumentFactory",
         [] { return new CConsumableSubscriptionInfoXmlDocumentFactory(); }},
        {L"CConsumableSubscriptionConfigXmlDocumentFactory",
         [] { return new CConsumableSubscriptionConfigXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrDiskDriveManifest"); }},
        {L"CDiskDriveCapXmlDocumentFactory", [] { return new CDiskDriveCapXmlDocumentFactory(); }},
        {L"CDiskDriveXmlDocumentFactory", [] { return new CDiskDriveXmlDocumentFactory(); }},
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
    std::lock_guard<std::mutex> guard(lock);
    if (!shared) {
        auto factories = std::make_shared<FactoryMap>();
        bool failed = false;
        for (const FactoryRow& row : Rows()) {
            IXsdFactory* factory = nullptr;
            try {
                factory = row.create();
            } catch (const std::bad_alloc& e) {
                ZR_LOG(ZRLogging::LOG_EXCEPTION,
                       L"CConfigXmlDocumentFactoryAggregator::Initialize: memory allocation failure \"%S\" on some "
                       L"XML document factory",
                       e.what());
                return zrLog.SetResult(E_OUTOFMEMORY);
            }
            factory->AddRef();  // so a refused factory is freed below
            std::wstring type;
            const HRESULT hr = factory->GetResourceType(type);
            if (SUCCEEDED(hr)) (*factories)[type].Assign(factory);
            factory->Release();
            if (FAILED(hr)) {
                const std::wstring line = L"CConfigXmlDocumentFactoryAggregator::Initialize -- failed to register " +
                                          std::wstring(row.label) + L", HR = 0x%08X";
                ZR_LOG(ZRLogging::LOG_ERROR, line.c_str(), hr);
                failed = true;
            }
        }
        shared = std::move(factories);
        sharedResult = failed ? E_FAIL : S_OK;
    }
    ShareFactories(shared);
    return zrLog.SetResult(sharedResult);
}

}  // namespace ZRDeviceModel
