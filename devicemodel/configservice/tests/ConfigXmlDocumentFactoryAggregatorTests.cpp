/*
 * Tests CConfigXmlDocumentFactoryAggregator against the kRows table of 48 resource types.
 * HasFactory probes a type by deserializing a trivial document and treats any answer other than
 * DM_E_NO_FACTORY as registered, so a parse or root-check failure still counts. The first test
 * shows nothing is registered before Initialize, every table type is registered after it, an
 * unlisted type stays unregistered, and a second Initialize gives the same result. The second test
 * makes an empty document of each type that can have one, checks its resource type and parses its
 * serialized text back through the same type.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "ConfigXmlDocumentFactoryAggregator.h"
#include "devicemodel/common/DeviceModelErrors.h"

namespace ZRDeviceModel {
namespace {

// A type has a factory when asking for it does not answer "no factory".
bool HasFactory(CConfigXmlDocumentFactoryAggregator& aggregator, const std::wstring& type)
{
    IXmlDocument* document = nullptr;
    const HRESULT hr = aggregator.DeserializeFromText(type, "<x/>", &document);
    // Released only when deserialization produced a document, so probes do not leak.
    if (document != nullptr) document->Release();
    // "<x/>" may fail the type's root check; only DM_E_NO_FACTORY means the type is missing.
    return hr != DM_E_NO_FACTORY;
}

struct Row {
    const wchar_t* type;
    // False means CreateEmptyDocument must answer E_FAIL and leave the reference empty.
    bool createsEmptyDocument;
};

// Every registered type, and whether the service can make an empty document of it.
constexpr Row kRows[] = {
    {L"kovr:qmKovrDiscoveryTree", false},
    {L"kovr:qmKovrConsumableConfigCap", false},
    {L"kovr:qmKovrConsumableConfigDyn", true},
    {L"job:Job", true},
    {L"job:Jobs", false},
    {L"kovr:qmKovrInternalPrintIfc", false},
    {L"kovr:qmKovrProductConfigDyn", true},
    {L"kovr:qmKovrProductConfigCap", true},
    {L"ipcap:InternalPrintCap", false},
    {L"ipdyn:InternalPrintDyn", true},
    {L"kovr:qmTovnCalibrationManifest", false},
    {L"cal:CalibrationType/CalibrationState", true},
    {L"cal:CalibrationType/ManualSupportedPatterns", false},
    {L"cal:CalibrationType/ManualSelectedPatterns", true},
    {L"kovr:qmKovrShopForSupplies", false},
    {L"kovr:qmKovrProductStatusDyn", true},
    {L"kovr:qmKovrIoMgmt", false},
    {L"io:IoMgmtResourceType/Adapters", false},
    {L"io:IoMgmtResourceType/EthernetAdapter", true},
    {L"io:IoMgmtResourceType/WifiAdapter", true},
    {L"io:IoMgmtResourceType/WifiNetworks", false},
    {L"io:IoMgmtResourceType/Profiles", false},
    {L"io:IoMgmtResourceType/Profile", true},
    {L"io:IoMgmtResourceType/ActiveProfile", true},
    {L"io:IoMgmtResourceType/Protocols", false},
    {L"io:IoMgmtResourceType/VsaCodes", false},
    {L"kovr:qmKovrProductUsageDyn", false},
    {L"kovr:qmKovrNetAppsCap", false},
    {L"kovr:qmKovrNetAppsDyn", true},
    {L"kovr:qmQuenpostManifest", false},
    {L"qn:QuenpostResourceType/QuenpostConfigCap", true},
    {L"qn:QuenpostResourceType/QuenpostConfigDyn", true},
    {L"qn:QuenpostResourceType/UsageDataCollectionSetting", true},
    {L"qmWebFirmwareUpdateManifest", false},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateState", true},
    {L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateSession", true},
    {L"qmFirmwareUpdateManifest", false},
    {L"kovr:qmKovrFirmwareUpdateManifest", false},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateState", true},
    {L"fwudyn:FirmwareUpdateElementType/FirmwareUpdateConfig", true},
    {L"kovr:qmKovrMediaHandlingCap", false},
    {L"kovr:qmKovrMediaHandlingDyn", false},
    {L"kovr:qmKovrConsumableSubscriptionManifest", false},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo", true},
    {L"cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionConfig", true},
    {L"kovr:qmKovrDiskDriveManifest", false},
    {L"rdd:DiskDriveResourceType/DiskDriveCap", false},
    {L"rdd:DiskDriveResourceType/DiskClaimState", true},
};
// Keeps the table at exactly 48 rows, so adding or dropping a type forces the table to be updated.
static_assert(std::size(kRows) == 48);

TEST(ConfigXmlDocumentFactoryAggregatorTest, RegistersEveryTypeAndAgainOnASecondInitialize)
{
    auto* aggregator = new CConfigXmlDocumentFactoryAggregator();
    aggregator->AddRef();
    // Before Initialize, even the first listed type has no factory.
    EXPECT_FALSE(HasFactory(*aggregator, L"kovr:qmKovrDiscoveryTree"));
    // Two rounds: the second Initialize must also answer S_OK and leave every type registered.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(S_OK, aggregator->Initialize());
        for (const Row& row : kRows) EXPECT_TRUE(HasFactory(*aggregator, row.type)) << row.type;
        // A type absent from the table must still answer DM_E_NO_FACTORY after registration.
        EXPECT_FALSE(HasFactory(*aggregator, L"kovr:qmKovrEventTable"));
    }
    aggregator->Release();
}

// An empty document, where one can be made, carries its key and reads back
// through the same type's root check.
TEST(ConfigXmlDocumentFactoryAggregatorTest, EmptyDocumentsRoundTripThroughTheirOwnType)
{
    auto* aggregator = new CConfigXmlDocumentFactoryAggregator();
    aggregator->AddRef();
    ASSERT_EQ(S_OK, aggregator->Initialize());
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.type);
        CXmlDocumentRef document;
        // The reference holder releases the document when each iteration ends.
        const HRESULT hr = aggregator->CreateEmptyDocument(row.type, &document);
        if (!row.createsEmptyDocument) {
            EXPECT_EQ(E_FAIL, hr);
            EXPECT_FALSE(document);
            continue;
        }
        ASSERT_EQ(S_OK, hr);
        std::wstring type;
        document->GetResourceType(type);
        // The empty document carries the key it was made under, including the part after a slash
        // such as "Profile".
        EXPECT_EQ(row.type, type);
        std::string text;
        ASSERT_EQ(S_OK, document->Serialize(text));
        CXmlDocumentRef again;
        // Parsing the serialized text back through the same type shows the empty document passes
        // that type's own root check.
        EXPECT_EQ(S_OK, aggregator->DeserializeFromText(row.type, text, &again)) << text;
    }
    aggregator->Release();
}

}  // namespace
}  // namespace ZRDeviceModel
