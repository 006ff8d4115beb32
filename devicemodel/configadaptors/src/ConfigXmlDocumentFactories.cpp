/*
 * Maps a resource-type path to an XSD factory. The local table kRows pairs each path with its
 * schema file and a CZRConfigXml accessor wrapped as Creating or Reading. Several paths share one
 * accessor: Profile and ActiveProfile, the Ethernet and Wi-Fi adapters, and the web firmware
 * update session and state. Lookup consults this table first and the Kovr factory set only after
 * it, so a configuration row takes precedence for any type both could answer.
 */
#include "devicemodel/configadaptors/ConfigXmlDocumentFactories.h"

#include "devicemodel/common/KovrXmlDocumentFactories.h"

namespace ZRDeviceModel {

using ZRConfigXml::CZRConfigXml;

namespace {

// Roots match by local name: a root of either schema version passes.
const XsdFactoryRow kRows[] = {
    {L"rdd:DiskDriveResourceType/DiskClaimState", L"DiskDrive.xsd", Creating<&CZRConfigXml::DiskClaimState>},
    {L"rdd:DiskDriveResourceType/DiskDriveCap", L"DiskDriveCap.xsd", Reading<&CZRConfigXml::DiskDriveCap>},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig", L"ConsumableSubscription.xsd",
     Creating<&CZRConfigXml::ConsumableSubscriptionConfig>},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo", L"ConsumableSubscription.xsd",
     Creating<&CZRConfigXml::ConsumableSubscriptionInfo>},
    {L"kovr:qmKovrMediaHandlingDyn", L"MediaHandlingDyn.xsd", Reading<&CZRConfigXml::MediaHandlingDyn>},
    {L"kovr:qmKovrMediaHandlingCap", L"MediaHandlingCap.xsd", Reading<&CZRConfigXml::MediaHandlingCap>},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", L"FirmwareUpdateDyn.xsd",
     Creating<&CZRConfigXml::FirmwareUpdateConfig>},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState", L"FirmwareUpdateDyn.xsd",
     Creating<&CZRConfigXml::FirmwareUpdateState>},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", L"WebFirmwareUpdateDyn.xsd",
     Creating<&CZRConfigXml::WebFirmwareUpdateState>},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", L"WebFirmwareUpdateDyn.xsd",
     Creating<&CZRConfigXml::WebFirmwareUpdateState>},
    {L"qn:QuenpostResourceType/UsageDataCollectionSetting", L"quenpost/quenpost.xsd",
     Creating<&CZRConfigXml::UsageDataCollectionSetting>},
    {L"qn:QuenpostResourceType/QuenpostConfigDyn", L"QuenpostConfigDyn.xsd",
     Creating<&CZRConfigXml::QuenpostConfigDyn>},
    {L"qn:QuenpostResourceType/QuenpostConfigCap", L"QuenpostConfigCap.xsd",
     Creating<&CZRConfigXml::QuenpostConfigCap>},
    {L"kovr:qmKovrNetAppsDyn", L"NetAppsDyn.xsd", Creating<&CZRConfigXml::NetAppsDyn>},
    {L"kovr:qmKovrNetAppsCap", L"NetAppsCap.xsd", Reading<&CZRConfigXml::NetAppsCap>},
    {L"kovr:qmKovrProductUsageDyn", L"ProductUsageDyn.xsd", Reading<&CZRConfigXml::ProductUsageDyn>},
    {L"io:IoMgmtResourceType/VsaCodes", L"IoMgmt.xsd", Reading<&CZRConfigXml::VsaCodes>},
    {L"io:IoMgmtResourceType/Protocols", L"IoMgmt.xsd", Reading<&CZRConfigXml::Protocols>},
    {L"io:IoMgmtResourceType/Profile", L"IoMgmt.xsd", Creating<&CZRConfigXml::Profile>},
    {L"io:IoMgmtResourceType/ActiveProfile", L"IoMgmt.xsd", Creating<&CZRConfigXml::Profile>},
    {L"io:IoMgmtResourceType/Profiles", L"IoMgmt.xsd", Reading<&CZRConfigXml::Profiles>},
    {L"io:IoMgmtResourceType/WifiNetworks", L"IoMgmt.xsd", Reading<&CZRConfigXml::WifiNetworks>},
    {L"io:IoMgmtResourceType/EthernetAdapter", L"IoMgmt.xsd", Creating<&CZRConfigXml::Adapter>},
    {L"io:IoMgmtResourceType/WifiAdapter", L"IoMgmt.xsd", Creating<&CZRConfigXml::Adapter>},
    {L"io:IoMgmtResourceType/Adapters", L"IoMgmt.xsd", Reading<&CZRConfigXml::Adapters>},
    {L"kovr:qmKovrShopForSupplies", L"ShopForSupplies.xsd", Reading<&CZRConfigXml::ShopForSuppliesRequest>},
    {L"cal:CalibrationType/ManualSelectedPatterns", L"MarkingAgentCalibration_025.xsd",
     Creating<&CZRConfigXml::ManualSelectedPatterns>},
    {L"cal:CalibrationType/ManualSupportedPatterns", L"MarkingAgentCalibration_025.xsd",
     Reading<&CZRConfigXml::ManualSupportedPatterns>},
    {L"cal:CalibrationType/CalibrationState", L"MarkingAgentCalibration_025.xsd",
     Creating<&CZRConfigXml::CalibrationState>},
    {L"kovr:qmKovrConsumableConfigDyn", L"ConsumableConfigDyn.xsd", Creating<&CZRConfigXml::ConsumableConfigDyn>},
    {L"kovr:qmKovrConsumableConfigCap", L"ConsumableConfigCap.xsd", Reading<&CZRConfigXml::ConsumableConfigCap>},
};

}  // namespace

// Returns the factory for `resourceType` from the configuration table, or else whatever
// NewKovrXsdFactory returns. The caller gets one pointer and no sign of which table produced it,
// and may still get null if neither has a factory.
IXsdFactory* NewConfigXsdFactory(const std::wstring& resourceType)
{
    // A null result from the table lookup is the only trigger for the fallback. A non-null factory
    // from kRows is returned even if the Kovr set also knows the type.
    IXsdFactory* factory = NewXsdFactory(kRows, resourceType);
    // The Kovr lookup receives the same unchanged resource-type text, so both tables must use the
    // same spelling of the path.
    return factory != nullptr ? factory : NewKovrXsdFactory(resourceType);
}

}  // namespace ZRDeviceModel
