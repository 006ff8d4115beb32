#include "devicemodel/common/KovrXmlDocumentFactories.h"

#include "devicemodel/common/ResourceTypeRegistry.h"

namespace ZRDeviceModel {

using ZRKovrXml::CZRKovrXml;

CProductStatusDynXmlDocumentFactory::CProductStatusDynXmlDocumentFactory()
    : CKovrCreatingRootFactory(ResourceTypes::ProductStatusDyn.Name(), L"ProductStatusDyn.xsd") {}

CInternalPrintDynXmlDocumentFactory::CInternalPrintDynXmlDocumentFactory()
    : CKovrCreatingRootFactory(ResourceTypes::InternalPrintDyn.Name(), L"InternalPrintDyn.xsd") {}

CInternalPrintCapXmlDocumentFactory::CInternalPrintCapXmlDocumentFactory()
    : CKovrRootFactory(ResourceTypes::InternalPrintCap.Name(), L"InternalPrintCap.xsd") {}

CProductConfigCapXmlDocumentFactory::CProductConfigCapXmlDocumentFactory()
    : CKovrCreatingRootFactory(ResourceTypes::ProductConfigCap.Name(), L"ProductConfigCap.xsd") {}

CProductConfigDynXmlDocumentFactory::CProductConfigDynXmlDocumentFactory()
    : CKovrCreatingRootFactory(ResourceTypes::ProductConfigDyn.Name(), L"ProductConfigDyn.xsd") {}

CKovrManifestXmlDocumentFactory::CKovrManifestXmlDocumentFactory(const std::wstring& resourceType)
    : CKovrRootFactory(resourceType, L"kovr-manifest.xsd") {}

CFWJobsXmlDocumentFactory::CFWJobsXmlDocumentFactory()
    : CKovrRootFactory(ResourceTypes::Jobs.Name(), L"Jobs.xsd") {}

CFWJobXmlDocumentFactory::CFWJobXmlDocumentFactory()
    : CKovrCreatingRootFactory(ResourceTypes::Job.Name(), L"Jobs.xsd") {}
HRESULT CFWJobXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return document.Job.exists() || document.JobList.exists() ? S_OK : E_FAIL;
}

CDiscoveryTreeXmlDocumentFactory::CDiscoveryTreeXmlDocumentFactory()
    : CKovrRootFactory(ResourceTypes::DiscoveryTree.Name(), L"KOVR.xsd") {}

}  // namespace ZRDeviceModel
