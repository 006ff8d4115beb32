#include "devicemodel/common/KovrXmlDocumentFactories.h"

#include "devicemodel/common/ResourceTypeRegistry.h"

namespace ZRDeviceModel {

using ZRKovrXml::CZRKovrXml;

namespace {

template <class Member>
HRESULT Present(const Member& member)
{
    return member.exists() ? S_OK : E_FAIL;
}

}  // namespace

CProductStatusDynXmlDocumentFactory::CProductStatusDynXmlDocumentFactory()
    : CKovrXsdFactoryBase(ResourceTypes::ProductStatusDyn.Name(), L"ProductStatusDyn.xsd") {}
HRESULT CProductStatusDynXmlDocumentFactory::CreateRootElement(CZRKovrXml& document)
{
    document.ProductStatusDyn.append();
    return S_OK;
}
HRESULT CProductStatusDynXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return Present(document.ProductStatusDyn);
}

CInternalPrintDynXmlDocumentFactory::CInternalPrintDynXmlDocumentFactory()
    : CKovrXsdFactoryBase(ResourceTypes::InternalPrintDyn.Name(), L"InternalPrintDyn.xsd") {}
HRESULT CInternalPrintDynXmlDocumentFactory::CreateRootElement(CZRKovrXml& document)
{
    document.InternalPrintDyn.append();
    return S_OK;
}
HRESULT CInternalPrintDynXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return Present(document.InternalPrintDyn);
}

CInternalPrintCapXmlDocumentFactory::CInternalPrintCapXmlDocumentFactory()
    : CKovrXsdFactoryBase(ResourceTypes::InternalPrintCap.Name(), L"InternalPrintCap.xsd") {}
HRESULT CInternalPrintCapXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return Present(document.InternalPrintCap);
}

CProductConfigCapXmlDocumentFactory::CProductConfigCapXmlDocumentFactory()
    : CKovrXsdFactoryBase(ResourceTypes::ProductConfigCap.Name(), L"ProductConfigCap.xsd") {}
HRESULT CProductConfigCapXmlDocumentFactory::CreateRootElement(CZRKovrXml& document)
{
    document.ProductConfigCap.append();
    return S_OK;
}
HRESULT CProductConfigCapXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return Present(document.ProductConfigCap);
}

CProductConfigDynXmlDocumentFactory::CProductConfigDynXmlDocumentFactory()
    : CKovrXsdFactoryBase(ResourceTypes::ProductConfigDyn.Name(), L"ProductConfigDyn.xsd") {}
HRESULT CProductConfigDynXmlDocumentFactory::CreateRootElement(CZRKovrXml& document)
{
    document.ProductConfigDyn.append();
    return S_OK;
}
HRESULT CProductConfigDynXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return Present(document.ProductConfigDyn);
}

CKovrManifestXmlDocumentFactory::CKovrManifestXmlDocumentFactory(const std::wstring& resourceType)
    : CKovrXsdFactoryBase(resourceType, L"kovr-manifest.xsd") {}
HRESULT CKovrManifestXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return Present(document.Manifest);
}

CFWJobsXmlDocumentFactory::CFWJobsXmlDocumentFactory()
    : CKovrXsdFactoryBase(ResourceTypes::Jobs.Name(), L"Jobs.xsd") {}
HRESULT CFWJobsXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return Present(document.JobList);
}

CFWJobXmlDocumentFactory::CFWJobXmlDocumentFactory()
    : CKovrXsdFactoryBase(ResourceTypes::Job.Name(), L"Jobs.xsd") {}
HRESULT CFWJobXmlDocumentFactory::CreateRootElement(CZRKovrXml& document)
{
    document.Job.append();
    return S_OK;
}
HRESULT CFWJobXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return document.Job.exists() || document.JobList.exists() ? S_OK : E_FAIL;
}

CDiscoveryTreeXmlDocumentFactory::CDiscoveryTreeXmlDocumentFactory()
    : CKovrXsdFactoryBase(ResourceTypes::DiscoveryTree.Name(), L"KOVR.xsd") {}
HRESULT CDiscoveryTreeXmlDocumentFactory::IsExpectedRootElementPresent(CZRKovrXml& document)
{
    return Present(document.DiscoveryTree);
}

}  // namespace ZRDeviceModel
