/*
 * Maps a resource type name to a schema-bound document factory. NewKovrXsdFactory looks the name
 * up in a fixed table that pairs each type with its schema file and the maker of its root.
 * NewKovrManifestFactory always builds a manifest factory for whatever type name it is given.
 */
#include "devicemodel/common/KovrXmlDocumentFactories.h"

#include "devicemodel/common/ResourceTypeRegistry.h"

namespace ZRDeviceModel {

using ZRKovrXml::CZRKovrXml;

namespace {

// Creates a Job root; accepts a Job root and, failing that, a JobList root.
class CFWJobXmlDocumentFactory : public CCreatingRootXsdFactory<&CZRKovrXml::Job> {
public:
    using CCreatingRootXsdFactory::CCreatingRootXsdFactory;

protected:
    // Job resources may come back as a single Job or as a JobList, so either root counts as
    // present; the result is E_FAIL only when neither exists.
    HRESULT IsExpectedRootElementPresent(CZRKovrXml& document) override
    {
        return document.Job.exists() || document.JobList.exists() ? S_OK : E_FAIL;
    }
};

}  // namespace

// Job and Jobs share Jobs.xsd; only the Job row uses the local factory, so a JobList root is also
// accepted there.
IXsdFactory* NewKovrXsdFactory(const std::wstring& resourceType)
{
    // Built at the first call: the type names live in another unit.
    static const XsdFactoryRow rows[] = {
        {ResourceTypes::ProductStatusDyn.Name(), L"ProductStatusDyn.xsd", Creating<&CZRKovrXml::ProductStatusDyn>},
        {ResourceTypes::InternalPrintDyn.Name(), L"InternalPrintDyn.xsd", Creating<&CZRKovrXml::InternalPrintDyn>},
        {ResourceTypes::InternalPrintCap.Name(), L"InternalPrintCap.xsd", Reading<&CZRKovrXml::InternalPrintCap>},
        {ResourceTypes::ProductConfigCap.Name(), L"ProductConfigCap.xsd", Creating<&CZRKovrXml::ProductConfigCap>},
        {ResourceTypes::ProductConfigDyn.Name(), L"ProductConfigDyn.xsd", Creating<&CZRKovrXml::ProductConfigDyn>},
        {ResourceTypes::Jobs.Name(), L"Jobs.xsd", Reading<&CZRKovrXml::JobList>},
        {ResourceTypes::Job.Name(), L"Jobs.xsd", &MakeXsdFactory<CFWJobXmlDocumentFactory>},
        {ResourceTypes::DiscoveryTree.Name(), L"KOVR.xsd", Reading<&CZRKovrXml::DiscoveryTree>},
    };
    return NewXsdFactory(rows, resourceType);
}

IXsdFactory* NewKovrManifestFactory(const std::wstring& resourceType)
{
    // Returns a newly allocated factory that the caller takes ownership of.
    return new CRootXsdFactory<&CZRKovrXml::Manifest>(resourceType, L"kovr-manifest.xsd");
}

}  // namespace ZRDeviceModel
