// The factories of the Kovr schema set, one per resource type. Roots are
// matched by local name, so every namespace version of a resource passes.
#pragma once

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

using CKovrXsdFactoryBase = CXsdFactoryBase<ZRKovrXml::CZRKovrXml>;

// A factory whose document has the root member Root.
template <auto Root>
class CKovrRootFactory : public CKovrXsdFactoryBase {
public:
    using CKovrXsdFactoryBase::CKovrXsdFactoryBase;
protected:
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override
    {
        return (document.*Root).exists() ? S_OK : E_FAIL;
    }
};

// The same, for a resource type whose empty document can be created.
template <auto Root>
class CKovrCreatingRootFactory : public CKovrRootFactory<Root> {
public:
    using CKovrRootFactory<Root>::CKovrRootFactory;
protected:
    HRESULT CreateRootElement(ZRKovrXml::CZRKovrXml& document) override
    {
        (document.*Root).append();
        return S_OK;
    }
};

class CProductStatusDynXmlDocumentFactory
    : public CKovrCreatingRootFactory<&ZRKovrXml::CZRKovrXml::ProductStatusDyn> {
public:
    CProductStatusDynXmlDocumentFactory();
};

class CInternalPrintDynXmlDocumentFactory
    : public CKovrCreatingRootFactory<&ZRKovrXml::CZRKovrXml::InternalPrintDyn> {
public:
    CInternalPrintDynXmlDocumentFactory();
};

class CInternalPrintCapXmlDocumentFactory
    : public CKovrRootFactory<&ZRKovrXml::CZRKovrXml::InternalPrintCap> {
public:
    CInternalPrintCapXmlDocumentFactory();
};

class CProductConfigCapXmlDocumentFactory
    : public CKovrCreatingRootFactory<&ZRKovrXml::CZRKovrXml::ProductConfigCap> {
public:
    CProductConfigCapXmlDocumentFactory();
};

class CProductConfigDynXmlDocumentFactory
    : public CKovrCreatingRootFactory<&ZRKovrXml::CZRKovrXml::ProductConfigDyn> {
public:
    CProductConfigDynXmlDocumentFactory();
};

// One instance per manifest resource type.
class CKovrManifestXmlDocumentFactory : public CKovrRootFactory<&ZRKovrXml::CZRKovrXml::Manifest> {
public:
    explicit CKovrManifestXmlDocumentFactory(const std::wstring& resourceType);
};

class CFWJobsXmlDocumentFactory : public CKovrRootFactory<&ZRKovrXml::CZRKovrXml::JobList> {
public:
    CFWJobsXmlDocumentFactory();
};

// Creates a Job root; accepts a Job root and, failing that, a JobList root.
class CFWJobXmlDocumentFactory : public CKovrCreatingRootFactory<&ZRKovrXml::CZRKovrXml::Job> {
public:
    CFWJobXmlDocumentFactory();
protected:
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

class CDiscoveryTreeXmlDocumentFactory
    : public CKovrRootFactory<&ZRKovrXml::CZRKovrXml::DiscoveryTree> {
public:
    CDiscoveryTreeXmlDocumentFactory();
};

}  // namespace ZRDeviceModel
