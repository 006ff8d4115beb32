#include "devicemodel/common/KovrXmlDocumentFactories.h"

#include "devicemodel/common/ResourceTypeRegistry.h"

namespace ZRDeviceModel {

using ZRKovrXml::CZRKovrXml;

CProductStatusDynXmlDocumentFactory::CProductStatusDynXmlDocumentFactory()
    : CCreatingRootXsdFactory(ResourceTypes::ProductStatusDyn.Name(), L"ProductStatusDyn.xsd")
{
}

CInternalPrintDynXmlDocumentFactory::CInternalPrintDynXmlDocumentFactory()
    : CCreatingRootXsdFactory(ResourceTypes::InternalPrintDyn.Name(), L"InternalPrintDyn.xsd")
{
}

CInternalPrintCapXmlDocumentFactory::CInternalPrintCapXmlDocumentFactory()
    : CRootXsdFactory(ResourceTypes::InternalPrintCap.Name(), L"InternalPrintCap.xsd")
{
}

CProductConfigCapXmlDocumentFactory::CProductConfigCapXmlDocumentFactory()
    : CCreatingRootXsdFactory(ResourceTypes::ProductConfigCap.Name(), L"ProductConfigCap.xsd")
{
}

CProductConfigDynXmlDocumentFactory::CProductConfigDynXmlDocumentFactory()
    : CCreatingRootXsdFactory(ResourceTypes::ProductConfigDyn.Name(), L"ProductConfigDyn.xsd")
{
}

CKovrManifestXmlDocumentFactory::CKovrManifestXmlDocumentFactory(const std::wstring& resourceType)
    : CRootXsdFactory(resourceType, L"kovr-manifest.xsd")
{
}

CFWJobsXmlDocumentFactory::CFWJobsXmlDocumentFactory() : CRootXsdFactory(ResourceTypes::Jobs.Name(), L"Jobs.xsd") {}

CFWJobXmlDocumentFactory::CFWJobXmlDocumentFactory() : CCreatingRootXsdFactory(ResourceTypes::Job.Name(), L"Jobs.xsd")
{
}
HRESULT CFWJobXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return document.Job.exists() || document.JobList.exists() ? S_OK : E_FAIL;
}

CDiscoveryTreeXmlDocumentFactory::CDiscoveryTreeXmlDocumentFactory()
    : CRootXsdFactory(ResourceTypes::DiscoveryTree.Name(), L"KOVR.xsd")
{
}

}  // namespace ZRDeviceModel
