#include "ConfigXmlDocumentFactoryAggregator.h"

#include <functional>
#include <new>
#include <string>

#include "ServiceModelLog.h"
#include "devicemodel/common/KovrXmlDocumentFactories.h"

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

// The Kovr core resource types, in registration order. The configuration
// set's own factories join this table when they are built.
const std::vector<FactoryRow>& Rows()
{
    static const std::vector<FactoryRow> rows = {
        {L"CDiscoveryTreeXmlDocumentFactory", [] { return new CDiscoveryTreeXmlDocumentFactory(); }},
        {L"CFWJobXmlDocumentFactory", [] { return new CFWJobXmlDocumentFactory(); }},
        {L"CFWJobsXmlDocumentFactory", [] { return new CFWJobsXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrInternalPrintIfc"); }},
        {L"CProductConfigDynXmlDocumentFactory", [] { return new CProductConfigDynXmlDocumentFactory(); }},
        {L"CProductConfigCapXmlDocumentFactory", [] { return new CProductConfigCapXmlDocumentFactory(); }},
        {L"CInternalPrintCapXmlDocumentFactory", [] { return new CInternalPrintCapXmlDocumentFactory(); }},
        {L"CInternalPrintDynXmlDocumentFactory", [] { return new CInternalPrintDynXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory(CalibrationManifest)",
         [] { return Manifest(L"kovr:qmTovnCalibrationManifest"); }},
        {L"CProductStatusDynXmlDocumentFactory", [] { return new CProductStatusDynXmlDocumentFactory(); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrIoMgmt"); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmQuenpostManifest"); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"qmWebFirmwareUpdateManifest"); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"qmFirmwareUpdateManifest"); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrFirmwareUpdateManifest"); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrConsumableSubscriptionManifest"); }},
        {L"CKovrManifestXmlDocumentFactory", [] { return Manifest(L"kovr:qmKovrDiskDriveManifest"); }},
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
    bool failed = false;
    for (const FactoryRow& row : Rows()) {
        IXsdFactory* factory = nullptr;
        try {
            factory = row.create();
        } catch (const std::bad_alloc& e) {
            ZR_LOG(ZRLogging::LOG_EXCEPTION,
                   L"CConfigXmlDocumentFactoryAggregator::Initialize: memory allocation failure \"%S\" on some XML "
                   L"document factory",
                   e.what());
            return zrLog.SetResult(E_OUTOFMEMORY);
        }
        factory->AddRef();  // so a refused factory is freed below
        const HRESULT hr = RegisterXsdFactory(factory);
        factory->Release();
        if (FAILED(hr)) {
            const std::wstring line =
                L"CConfigXmlDocumentFactoryAggregator::Initialize -- failed to register " + std::wstring(row.label) +
                L", HR = 0x%08X";
            ZR_LOG(ZRLogging::LOG_ERROR, line.c_str(), hr);
            failed = true;
        }
    }
    return zrLog.SetResult(failed ? E_FAIL : S_OK);
}

}  // namespace ZRDeviceModel
