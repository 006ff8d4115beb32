#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"

namespace ZRDeviceModel {

CDiskDriveXmlDocumentFactory::CDiskDriveXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"rdd:DiskDriveResourceType/DiskClaimState", L"DiskDrive.xsd")
{
}

CDiskDriveCapXmlDocumentFactory::CDiskDriveCapXmlDocumentFactory()
    : CRootXsdFactory(L"rdd:DiskDriveResourceType/DiskDriveCap", L"DiskDriveCap.xsd")
{
}

CConsumableSubscriptionConfigXmlDocumentFactory::CConsumableSubscriptionConfigXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig",
                              L"ConsumableSubscription.xsd")
{
}

CConsumableSubscriptionInfoXmlDocumentFactory::CConsumableSubscriptionInfoXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo",
                              L"ConsumableSubscription.xsd")
{
}

CMediaHandlingDynXmlDocumentFactory::CMediaHandlingDynXmlDocumentFactory()
    : CRootXsdFactory(L"kovr:qmKovrMediaHandlingDyn", L"MediaHandlingDyn.xsd")
{
}

CMediaHandlingCapXmlDocumentFactory::CMediaHandlingCapXmlDocumentFactory()
    : CRootXsdFactory(L"kovr:qmKovrMediaHandlingCap", L"MediaHandlingCap.xsd")
{
}

CFirmwareUpdateConfigXmlDocumentFactory::CFirmwareUpdateConfigXmlDocumentFactory(const std::wstring& resourceType)
    : CCreatingRootXsdFactory(resourceType, L"FirmwareUpdateDyn.xsd")
{
}

CWebFWUpdateKovrStateXmlDocumentFactory::CWebFWUpdateKovrStateXmlDocumentFactory(const std::wstring& resourceType)
    : CCreatingRootXsdFactory(resourceType, L"FirmwareUpdateDyn.xsd")
{
}

CWebFirmwareUpdateStateXmlDocumentFactory::CWebFirmwareUpdateStateXmlDocumentFactory(const std::wstring& resourceType)
    : CCreatingRootXsdFactory(resourceType, L"WebFirmwareUpdateDyn.xsd")
{
}

CUsageDataCollectionSettingXmlDocumentFactory::CUsageDataCollectionSettingXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"qn:QuenpostResourceType/UsageDataCollectionSetting", L"quenpost/quenpost.xsd")
{
}

CQuenpostConfigDynXmlDocumentFactory::CQuenpostConfigDynXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"qn:QuenpostResourceType/QuenpostConfigDyn", L"QuenpostConfigDyn.xsd")
{
}

CQuenpostConfigCapXmlDocumentFactory::CQuenpostConfigCapXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"qn:QuenpostResourceType/QuenpostConfigCap", L"QuenpostConfigCap.xsd")
{
}

CNetAppsDynXmlDocumentFactory::CNetAppsDynXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"kovr:qmKovrNetAppsDyn", L"NetAppsDyn.xsd")
{
}

CNetAppsCapXmlDocumentFactory::CNetAppsCapXmlDocumentFactory()
    : CRootXsdFactory(L"kovr:qmKovrNetAppsCap", L"NetAppsCap.xsd")
{
}

CProductUsageDynXmlDocumentFactory_Config::CProductUsageDynXmlDocumentFactory_Config()
    : CRootXsdFactory(L"kovr:qmKovrProductUsageDyn", L"ProductUsageDyn.xsd")
{
}

CVsaCodesXmlDocumentFactory::CVsaCodesXmlDocumentFactory()
    : CRootXsdFactory(L"io:IoMgmtResourceType/VsaCodes", L"IoMgmt.xsd")
{
}

CProtocolsXmlDocumentFactory::CProtocolsXmlDocumentFactory()
    : CRootXsdFactory(L"io:IoMgmtResourceType/Protocols", L"IoMgmt.xsd")
{
}

CProfileXmlDocumentFactory::CProfileXmlDocumentFactory(const std::wstring& resourceType)
    : CCreatingRootXsdFactory(resourceType, L"IoMgmt.xsd")
{
}

CProfilesXmlDocumentFactory::CProfilesXmlDocumentFactory()
    : CRootXsdFactory(L"io:IoMgmtResourceType/Profiles", L"IoMgmt.xsd")
{
}

CWifiNetworksXmlDocumentFactory::CWifiNetworksXmlDocumentFactory()
    : CRootXsdFactory(L"io:IoMgmtResourceType/WifiNetworks", L"IoMgmt.xsd")
{
}

CAdapterXmlDocumentFactory::CAdapterXmlDocumentFactory(const std::wstring& resourceType)
    : CCreatingRootXsdFactory(resourceType, L"IoMgmt.xsd")
{
}

CAdaptersXmlDocumentFactory::CAdaptersXmlDocumentFactory()
    : CRootXsdFactory(L"io:IoMgmtResourceType/Adapters", L"IoMgmt.xsd")
{
}

CShopForSuppliesXmlDocumentFactory::CShopForSuppliesXmlDocumentFactory()
    : CRootXsdFactory(L"kovr:qmKovrShopForSupplies", L"ShopForSupplies.xsd")
{
}

CManualSelectedPatternsXmlDocumentFactory::CManualSelectedPatternsXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"cal:CalibrationType/ManualSelectedPatterns", L"MarkingAgentCalibration_025.xsd")
{
}

CManualSupportedPatternsXmlDocumentFactory::CManualSupportedPatternsXmlDocumentFactory()
    : CRootXsdFactory(L"cal:CalibrationType/ManualSupportedPatterns", L"MarkingAgentCalibration_025.xsd")
{
}

CCalibrationStateXmlDocumentFactory::CCalibrationStateXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"cal:CalibrationType/CalibrationState", L"MarkingAgentCalibration_025.xsd")
{
}

CConsumableConfigDynXmlDocumentFactory::CConsumableConfigDynXmlDocumentFactory()
    : CCreatingRootXsdFactory(L"kovr:qmKovrConsumableConfigDyn", L"ConsumableConfigDyn.xsd")
{
}

CConsumableConfigCapXmlDocumentFactory::CConsumableConfigCapXmlDocumentFactory()
    : CRootXsdFactory(L"kovr:qmKovrConsumableConfigCap", L"ConsumableConfigCap.xsd")
{
}

}  // namespace ZRDeviceModel
