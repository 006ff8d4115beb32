// The factories of the Kovr schema set, one per resource type. Roots are
// matched by local name, so every namespace version of a resource passes.
#pragma once

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

using CKovrXsdFactoryBase = CXsdFactoryBase<ZRKovrXml::CZRKovrXml>;

class CProductStatusDynXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    CProductStatusDynXmlDocumentFactory();
protected:
    HRESULT CreateRootElement(ZRKovrXml::CZRKovrXml& document) override;
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

class CInternalPrintDynXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    CInternalPrintDynXmlDocumentFactory();
protected:
    HRESULT CreateRootElement(ZRKovrXml::CZRKovrXml& document) override;
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

class CInternalPrintCapXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    CInternalPrintCapXmlDocumentFactory();
protected:
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

class CProductConfigCapXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    CProductConfigCapXmlDocumentFactory();
protected:
    HRESULT CreateRootElement(ZRKovrXml::CZRKovrXml& document) override;
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

class CProductConfigDynXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    CProductConfigDynXmlDocumentFactory();
protected:
    HRESULT CreateRootElement(ZRKovrXml::CZRKovrXml& document) override;
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

// One instance per manifest resource type.
class CKovrManifestXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    explicit CKovrManifestXmlDocumentFactory(const std::wstring& resourceType);
protected:
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

class CFWJobsXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    CFWJobsXmlDocumentFactory();
protected:
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

// Accepts a Job root and, failing that, a JobList root.
class CFWJobXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    CFWJobXmlDocumentFactory();
protected:
    HRESULT CreateRootElement(ZRKovrXml::CZRKovrXml& document) override;
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

class CDiscoveryTreeXmlDocumentFactory : public CKovrXsdFactoryBase {
public:
    CDiscoveryTreeXmlDocumentFactory();
protected:
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

}  // namespace ZRDeviceModel
