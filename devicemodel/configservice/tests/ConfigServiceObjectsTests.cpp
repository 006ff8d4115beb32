// The service's objects over the test-stub connection: the answers come from
// canned documents next to the test program.
#include "StubPrinter.h"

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

TEST_F(StubServiceTest, APrinterWithoutAutoOffRefusesTheObject)
{
    IAutoOffSettings* autoOff = reinterpret_cast<IAutoOffSettings*>(this);
    EXPECT_EQ(ConfigError_NotSupported, service->GetInterface(&autoOff, nullptr));
    EXPECT_EQ(nullptr, autoOff);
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
    // The job factory needs a device.
    expect(static_cast<IConfigJobFactory*>(nullptr), ConfigError_NotInitialized, "IConfigJobFactory");
    expect(static_cast<ITestPage*>(nullptr), ConfigError_NotInitialized, "ITestPage");
    expect(static_cast<IPenAlignment*>(nullptr), ConfigError_NotInitialized, "IPenAlignment");
    // Not built yet.
    expect(static_cast<IWifiConfig*>(nullptr), E_NOTIMPL, "IWifiConfig");
    expect(static_cast<IConsumablesInfo*>(nullptr), E_NOTIMPL, "IConsumablesInfo");
}

}  // namespace
}  // namespace ZRDeviceModel
