// The factories of the Kovr schema set, one per resource type.
#pragma once

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

class CProductStatusDynXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRKovrXml::CZRKovrXml::ProductStatusDyn> {
public:
    CProductStatusDynXmlDocumentFactory();
};

class CInternalPrintDynXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRKovrXml::CZRKovrXml::InternalPrintDyn> {
public:
    CInternalPrintDynXmlDocumentFactory();
};

class CInternalPrintCapXmlDocumentFactory : public CRootXsdFactory<&ZRKovrXml::CZRKovrXml::InternalPrintCap> {
public:
    CInternalPrintCapXmlDocumentFactory();
};

class CProductConfigCapXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRKovrXml::CZRKovrXml::ProductConfigCap> {
public:
    CProductConfigCapXmlDocumentFactory();
};

class CProductConfigDynXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRKovrXml::CZRKovrXml::ProductConfigDyn> {
public:
    CProductConfigDynXmlDocumentFactory();
};

// One instance per manifest resource type.
class CKovrManifestXmlDocumentFactory : public CRootXsdFactory<&ZRKovrXml::CZRKovrXml::Manifest> {
public:
    explicit CKovrManifestXmlDocumentFactory(const std::wstring& resourceType);
};

class CFWJobsXmlDocumentFactory : public CRootXsdFactory<&ZRKovrXml::CZRKovrXml::JobList> {
public:
    CFWJobsXmlDocumentFactory();
};

// Creates a Job root; accepts a Job root and, failing that, a JobList root.
class CFWJobXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRKovrXml::CZRKovrXml::Job> {
public:
    CFWJobXmlDocumentFactory();

protected:
    HRESULT IsExpectedRootElementPresent(ZRKovrXml::CZRKovrXml& document) override;
};

class CDiscoveryTreeXmlDocumentFactory : public CRootXsdFactory<&ZRKovrXml::CZRKovrXml::DiscoveryTree> {
public:
    CDiscoveryTreeXmlDocumentFactory();
};

}  // namespace ZRDeviceModel
