// The service's objects over the test-stub connection: the answers come from
// canned documents next to the test program.
#include "ConsumablesInfo.h"
#include "StubPrinter.h"
#include "devicemodel/common/FWJobCanceler.h"
#include "devicemodel/common/ProductConfigDynDataAdaptorHelper.h"

namespace ZRDeviceModel {
namespace {

using testing::StubServiceTest;

TEST_F(StubServiceTest, ProductInfoAndStatusComeFromThePrintersDocuments)
{
    IProductInfo* info = nullptr;
    ASSERT_EQ(S_OK, service->GetInterface(&info, nullptr));
    ProductInformation product;
    EXPECT_EQ(S_OK, info->GetProductInfo(product, nullptr));
    EXPECT_EQ(L"FW_STUB_1", product.Revision);
    EXPECT_EQ(L"STUB0001", product.SerialNumber);
    std::vector<std::uint8_t> id;
    EXPECT_EQ(S_OK, info->GetFirmwareDownloadId(id, nullptr));
    EXPECT_EQ((std::vector<std::uint8_t>{0x0A, 0x1B}), id);
    EXPECT_EQ(0, info->Release());  // the caller's reference is the only one

    IProductStatusInfo* status = nullptr;
    ASSERT_EQ(S_OK, service->GetInterface(&status, nullptr));
    std::vector<DeviceStatus> statuses;
    AlertTable alerts;
    EXPECT_EQ(S_OK, status->GetStatusAndAlerts(statuses, alerts, nullptr));
    ASSERT_EQ(2u, statuses.size());
    EXPECT_EQ(StatusCategory_InPowerSave, statuses[0].StatusCategory);
    EXPECT_EQ(StatusCategory_Ready, statuses[1].StatusCategory);
    ASSERT_EQ(1u, alerts.Alerts.size());
    EXPECT_EQ(3, alerts.Alerts[0].Severity);  // "Warning"
    status->Release();
}

TEST_F(StubServiceTest, RefusedAreasHandOutNothing)
{
    // The capabilities offer no auto-off.
    IAutoOffSettings* autoOff = reinterpret_cast<IAutoOffSettings*>(this);
    EXPECT_EQ(ConfigError_NotSupported, service->GetInterface(&autoOff, nullptr));
    EXPECT_EQ(nullptr, autoOff);
    // No subscription manifest: its failure, not the probe's refusal.
    IInkSubscriptionInfo* subscription = reinterpret_cast<IInkSubscriptionInfo*>(this);
    const HRESULT hr = service->GetInterface(&subscription, nullptr);
    EXPECT_TRUE(FAILED(hr) && hr != ConfigError_NotSupported) << std::hex << hr;
    EXPECT_EQ(nullptr, subscription);
}

TEST_F(StubServiceTest, CapabilitiesAndSettingsAnswerForThePrinter)
{
    IConfigCapabilities* capabilities = nullptr;
    ASSERT_EQ(S_OK, service->GetInterface(&capabilities, nullptr));
    LONG type = 0;
    EXPECT_EQ(S_OK, capabilities->GetCapabilitiesType(&type));
    EXPECT_EQ(3, type);
    EXPECT_EQ(E_INVALIDARG, capabilities->GetCapabilitiesType(nullptr));
    EXPECT_EQ(E_INVALIDARG, capabilities->GetPenAlignmentMode(nullptr, nullptr));
    capabilities->Release();

    IProductSettings* settings = nullptr;
    ASSERT_EQ(S_OK, service->GetInterface(&settings, nullptr));
    ProductSettingsInfo info;
    info.EwsPresent = true;
    // The canned document has no ProductSettings element.
    EXPECT_EQ(MakeHResult(0x83E8E8EAu), settings->GetProductSettings(info, nullptr));
    EXPECT_FALSE(info.EwsPresent);
    settings->Release();
}

// A count read that fails is answered with its code and read again later;
// the first successful read is kept.
TEST(ConsumablesInfoTest, AFailedCountReadIsNotKept)
{
    LONG cached = -1;
    LONG out = 7;
    int reads = 0;
    auto failing = [&](LONG& value) {
        ++reads;
        value = 0;  // the adaptor clears the count before reading
        return E_ACCESSDENIED;
    };
    EXPECT_EQ(E_ACCESSDENIED, ReadOnce(cached, -1, out, failing));
    EXPECT_EQ(0, out);
    EXPECT_EQ(E_ACCESSDENIED, ReadOnce(cached, -1, out, failing));
    EXPECT_EQ(2, reads);
    auto succeeding = [&](LONG& value) {
        ++reads;
        value = 4;
        return S_OK;
    };
    EXPECT_EQ(S_OK, ReadOnce(cached, -1, out, succeeding));
    EXPECT_EQ(S_OK, ReadOnce(cached, -1, out, failing));
    EXPECT_EQ(4, out);
    EXPECT_EQ(3, reads);
}

// Every overload sets out to null; what answers before Initialize.
TEST(ConfigServiceInterfacesTest, BeforeInitializeNothingIsHandedOut)
{
    CConfigService service;
    service.SetNoAutoDelete(true);
    auto expect = [&](auto* typed, HRESULT code, const char* name) {
        using T = std::remove_pointer_t<decltype(typed)>;
        T* out = reinterpret_cast<T*>(&service);
        EXPECT_EQ(code, service.GetInterface(&out, nullptr)) << name;
        EXPECT_EQ(nullptr, out) << name;
    };
    // The objects refuse the missing adaptor.
    expect(static_cast<IProductInfo*>(nullptr), E_INVALIDARG, "IProductInfo");
    expect(static_cast<IProductSettings*>(nullptr), E_INVALIDARG, "IProductSettings");
    expect(static_cast<IProductStatusInfo*>(nullptr), E_INVALIDARG, "IProductStatusInfo");
    expect(static_cast<ILangCountryAndRegionInfo*>(nullptr), E_INVALIDARG, "ILangCountryAndRegionInfo");
    expect(static_cast<IWOOBEState*>(nullptr), E_INVALIDARG, "IWOOBEState");
    expect(static_cast<IAutoOffSettings*>(nullptr), E_INVALIDARG, "IAutoOffSettings");
    expect(static_cast<IResetRegion*>(nullptr), E_INVALIDARG, "IResetRegion");
    expect(static_cast<IConfigCapabilities*>(nullptr), E_INVALIDARG, "IConfigCapabilities");
    expect(static_cast<IConsumablesInfo*>(nullptr), E_INVALIDARG, "IConsumablesInfo");
    expect(static_cast<IWifiConfig*>(nullptr), E_INVALIDARG, "IWifiConfig");
    expect(static_cast<IFWUpdateConfig*>(nullptr), E_INVALIDARG, "IFWUpdateConfig");
    expect(static_cast<IInkSubscriptionInfo*>(nullptr), E_INVALIDARG, "IInkSubscriptionInfo");
    expect(static_cast<IAntiTheft*>(nullptr), E_INVALIDARG, "IAntiTheft");
    expect(static_cast<IDiskDriveInfo*>(nullptr), E_INVALIDARG, "IDiskDriveInfo");
    // The job factory needs a device.
    expect(static_cast<IConfigJobFactory*>(nullptr), DM_E_NOT_INITIALIZED, "IConfigJobFactory");
    expect(static_cast<ITestPage*>(nullptr), DM_E_NOT_INITIALIZED, "ITestPage");
    expect(static_cast<IPenAlignment*>(nullptr), DM_E_NOT_INITIALIZED, "IPenAlignment");

    // Only the job canceler takes a service without document cache and client.
    IFWJobCanceler* canceler = nullptr;
    ASSERT_EQ(S_OK, service.GetInterface(&canceler, nullptr));
    ASSERT_NE(nullptr, canceler);
    EXPECT_EQ(0, canceler->Release());
}

}  // namespace
}  // namespace ZRDeviceModel
