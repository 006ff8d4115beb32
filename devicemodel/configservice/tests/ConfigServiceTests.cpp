/*
 * Tests CConfigService without a live connection: its default function-type list {1, 8, 3, 4} and
 * friendly-name type 5, what each call answers before Initialize, and the order of Initialize's
 * refusals. A cancelled progress is refused before the device is looked at, a null device gives
 * E_INVALIDARG, and a device offering none of the listed function types gives
 * ConfigError_NoFunctionType. After any failed Initialize, GetDevice answers S_OK with null, so no
 * device is kept. The last test reaches the same refusal through CServiceModelFactory after
 * registration.
 */
#include <gtest/gtest.h>

#include "ConfigService.h"
#include "devicemanager/testing/FakeDevices.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "devicemodel/configservice/ServiceModelFactory.h"
#include "platform/utils/testing/TestProgress.h"

namespace ZRDeviceModel {
namespace {

// Shows the friendly-name type, which has no operation of its own.
class CInspectableConfigService : public CConfigService {
public:
    // Exposes the protected friendlyNameFunctionType, which no public call returns.
    int FriendlyNameType() const { return friendlyNameFunctionType; }
};

using ZRUtils::CStopProgress;

TEST(ConfigServiceTest, DefaultFunctionTypesAndFriendlyNameType)
{
    CInspectableConfigService service;
    service.SetNoAutoDelete(true);
    FunctionTypeList types;
    EXPECT_EQ(S_OK, service.GetFunctionTypes(types));
    EXPECT_EQ((FunctionTypeList{1, 8, 3, 4}), types);
    EXPECT_EQ(5, service.FriendlyNameType());
}

TEST(ConfigServiceTest, BeforeInitializeNothingIsReachable)
{
    CConfigService service;
    service.SetNoAutoDelete(true);
    // Session calls answer E_UNEXPECTED, while cache and friendly-name calls answer
    // DM_E_NOT_INITIALIZED.
    EXPECT_EQ(E_UNEXPECTED, service.OpenSession(nullptr, 1500));
    EXPECT_EQ(E_UNEXPECTED, service.CloseSession());
    EXPECT_EQ(DM_E_NOT_INITIALIZED, service.PurgeXmlFileCache());
    std::wstring name;
    EXPECT_EQ(DM_E_NOT_INITIALIZED, service.GetFriendlyName(name));
    // Non-null dummy, so the test sees GetDevice write null into it.
    ZRDeviceManager::IDevice* device = reinterpret_cast<ZRDeviceManager::IDevice*>(&name);
    EXPECT_EQ(S_OK, service.GetDevice(&device));
    EXPECT_EQ(nullptr, device);
    EXPECT_EQ(E_INVALIDARG, service.GetDevice(nullptr));
    EXPECT_EQ(E_INVALIDARG, service.GetHTTPClient(nullptr));
}

TEST(ConfigServiceTest, InitializeRefusesBeforeTouchingTheStack)
{
    ZRDeviceManager::testing::CFakeNetworkDevice device;
    device.AddFunction(2, L"127.0.0.2");
    CStopProgress stop;
    CConfigService service;
    service.SetNoAutoDelete(true);

    // The stop progress is refused first, even though the device offers function 2 and an address.
    EXPECT_EQ(DM_E_CANCELLED, service.Initialize(&device, &stop, {}));
    EXPECT_EQ(E_INVALIDARG, service.Initialize(nullptr, nullptr, {}));
    // None of 1, 8, 3, 4; then none of the caller's list, which stays.
    EXPECT_EQ(ConfigError_NoFunctionType, service.Initialize(&device, nullptr, {}));
    // The device offers only function 2, so neither the default list nor {1, 3, 4, 5} matches.
    EXPECT_EQ(ConfigError_NoFunctionType, service.Initialize(&device, nullptr, {1, 3, 4, 5}));
    FunctionTypeList types;
    service.GetFunctionTypes(types);
    // The caller's list replaces the defaults and stays after the failed Initialize.
    EXPECT_EQ((FunctionTypeList{1, 3, 4, 5}), types);

    ZRDeviceManager::IDevice* kept = nullptr;
    EXPECT_EQ(S_OK, service.GetDevice(&kept));
    EXPECT_EQ(nullptr, kept);
}

TEST(ConfigServiceTest, NoConnectionForTheDeviceLeavesTheServiceUninitialised)
{
    ZRDeviceManager::testing::CFakeNetworkDevice device;
    device.connectionType = 99;  // no connection class for it
    device.AddFunction(1, L"127.0.0.2");
    CConfigService service;
    service.SetNoAutoDelete(true);
    // With no connection class for type 99, Initialize fails and the session stays closed.
    EXPECT_EQ(ConfigError_NoConnection, service.Initialize(&device, nullptr, {}));
    ZRDeviceManager::IDevice* kept = nullptr;
    EXPECT_EQ(S_OK, service.GetDevice(&kept));
    EXPECT_EQ(nullptr, kept);
    EXPECT_EQ(E_UNEXPECTED, service.OpenSession(nullptr, 1500));
}

TEST(ConfigServiceTest, RegisteredUnderServiceTwoAndCreatedThroughTheFactory)
{
    EXPECT_TRUE(RegisterConfigService());
    ZRDeviceManager::testing::CFakeNetworkDevice device;  // offers none of the function types
    CServiceModelFactory factory;
    factory.SetNoAutoDelete(true);
    IServiceModelBase* out = nullptr;
    EXPECT_EQ(ConfigError_NoFunctionType,
              factory.CreateServiceAccess(ServiceId_ConfigService, &device, nullptr, &out, {}));
    EXPECT_EQ(nullptr, out);
}

}  // namespace
}  // namespace ZRDeviceModel
