#include <gtest/gtest.h>

#include "ConfigXmlDocumentFactoryAggregator.h"
#include "devicemodel/common/DeviceModelErrors.h"

namespace ZRDeviceModel {
namespace {

// A type has a factory when asking for it does not answer "no factory".
bool HasFactory(CConfigXmlDocumentFactoryAggregator& aggregator, const std::wstring& type)
{
    IXmlDocument* document = nullptr;
    const HRESULT hr = aggregator.DeserializeFromText(type, "<x/>", &document);
    if (document != nullptr) document->Release();
    return hr != DM_E_NO_FACTORY;
}

TEST(ConfigXmlDocumentFactoryAggregatorTest, RegistersTheKovrCoreTypesAndAgainOnASecondInitialize)
{
    auto* aggregator = new CConfigXmlDocumentFactoryAggregator();
    aggregator->AddRef();
    EXPECT_FALSE(HasFactory(*aggregator, L"kovr:qmKovrDiscoveryTree"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(S_OK, aggregator->Initialize());
        for (const wchar_t* type :
             {L"kovr:qmKovrDiscoveryTree", L"job:Job", L"job:Jobs", L"kovr:qmKovrInternalPrintIfc",
              L"kovr:qmKovrProductConfigDyn", L"kovr:qmKovrProductConfigCap", L"ipcap:InternalPrintCap",
              L"ipdyn:InternalPrintDyn", L"kovr:qmTovnCalibrationManifest", L"kovr:qmKovrProductStatusDyn",
              L"kovr:qmKovrIoMgmt", L"kovr:qmQuenpostManifest", L"qmWebFirmwareUpdateManifest",
              L"qmFirmwareUpdateManifest", L"kovr:qmKovrFirmwareUpdateManifest",
              L"kovr:qmKovrConsumableSubscriptionManifest", L"kovr:qmKovrDiskDriveManifest"})
            EXPECT_TRUE(HasFactory(*aggregator, type)) << type;
        EXPECT_FALSE(HasFactory(*aggregator, L"kovr:qmKovrEventTable"));
    }
    aggregator->Release();
}

}  // namespace
}  // namespace ZRDeviceModel
