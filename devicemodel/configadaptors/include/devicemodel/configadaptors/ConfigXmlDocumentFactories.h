// The factories of the configuration schema set, one per resource type.
// Each fixes its key (or takes it, where one class serves several keys),
// its schema file and its root; the types the system only reads keep the
// base's CreateRootElement, so no empty document of them can be made.
#pragma once

#include <string>

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

using CConfigXsdFactoryBase = CXsdFactoryBase<ZRConfigXml::CZRConfigXml>;

class CDiskDriveXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::DiskClaimState> {
public:
    CDiskDriveXmlDocumentFactory();
};

class CDiskDriveCapXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::DiskDriveCap> {
public:
    CDiskDriveCapXmlDocumentFactory();
};

class CConsumableSubscriptionConfigXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::ConsumableSubscriptionConfig> {
public:
    CConsumableSubscriptionConfigXmlDocumentFactory();
};

class CConsumableSubscriptionInfoXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::ConsumableSubscriptionInfo> {
public:
    CConsumableSubscriptionInfoXmlDocumentFactory();
};

class CMediaHandlingDynXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::MediaHandlingDyn> {
public:
    CMediaHandlingDynXmlDocumentFactory();
};

// Roots match by local name: a root of either schema version passes.
class CMediaHandlingCapXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::MediaHandlingCap> {
public:
    CMediaHandlingCapXmlDocumentFactory();
};

// One instance per key it serves.
class CFirmwareUpdateConfigXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::FirmwareUpdateConfig> {
public:
    explicit CFirmwareUpdateConfigXmlDocumentFactory(const std::wstring& resourceType);
};

// One instance per key it serves.
class CWebFWUpdateKovrStateXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::FirmwareUpdateState> {
public:
    explicit CWebFWUpdateKovrStateXmlDocumentFactory(const std::wstring& resourceType);
};

// One instance per key it serves.
class CWebFirmwareUpdateStateXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::WebFirmwareUpdateState> {
public:
    explicit CWebFirmwareUpdateStateXmlDocumentFactory(const std::wstring& resourceType);
};

class CUsageDataCollectionSettingXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::UsageDataCollectionSetting> {
public:
    CUsageDataCollectionSettingXmlDocumentFactory();
};

class CQuenpostConfigDynXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::QuenpostConfigDyn> {
public:
    CQuenpostConfigDynXmlDocumentFactory();
};

class CQuenpostConfigCapXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::QuenpostConfigCap> {
public:
    CQuenpostConfigCapXmlDocumentFactory();
};

class CNetAppsDynXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::NetAppsDyn> {
public:
    CNetAppsDynXmlDocumentFactory();
};

class CNetAppsCapXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::NetAppsCap> {
public:
    CNetAppsCapXmlDocumentFactory();
};

class CProductUsageDynXmlDocumentFactory_Config
    : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::ProductUsageDyn> {
public:
    CProductUsageDynXmlDocumentFactory_Config();
};

class CVsaCodesXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::VsaCodes> {
public:
    CVsaCodesXmlDocumentFactory();
};

class CProtocolsXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::Protocols> {
public:
    CProtocolsXmlDocumentFactory();
};

// One instance per key it serves.
class CProfileXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::Profile> {
public:
    explicit CProfileXmlDocumentFactory(const std::wstring& resourceType);
};

class CProfilesXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::Profiles> {
public:
    CProfilesXmlDocumentFactory();
};

class CWifiNetworksXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::WifiNetworks> {
public:
    CWifiNetworksXmlDocumentFactory();
};

// One instance per key it serves.
class CAdapterXmlDocumentFactory : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::Adapter> {
public:
    explicit CAdapterXmlDocumentFactory(const std::wstring& resourceType);
};

class CAdaptersXmlDocumentFactory : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::Adapters> {
public:
    CAdaptersXmlDocumentFactory();
};

class CShopForSuppliesXmlDocumentFactory
    : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::ShopForSuppliesRequest> {
public:
    CShopForSuppliesXmlDocumentFactory();
};

class CManualSelectedPatternsXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::ManualSelectedPatterns> {
public:
    CManualSelectedPatternsXmlDocumentFactory();
};

class CManualSupportedPatternsXmlDocumentFactory
    : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::ManualSupportedPatterns> {
public:
    CManualSupportedPatternsXmlDocumentFactory();
};

class CCalibrationStateXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::CalibrationState> {
public:
    CCalibrationStateXmlDocumentFactory();
};

class CConsumableConfigDynXmlDocumentFactory
    : public CCreatingRootXsdFactory<&ZRConfigXml::CZRConfigXml::ConsumableConfigDyn> {
public:
    CConsumableConfigDynXmlDocumentFactory();
};

class CConsumableConfigCapXmlDocumentFactory
    : public CRootXsdFactory<&ZRConfigXml::CZRConfigXml::ConsumableConfigCap> {
public:
    CConsumableConfigCapXmlDocumentFactory();
};

}  // namespace ZRDeviceModel
