// A program of its own, so that the registry starts empty: service id 2
// exists only after the program's registration call, and once.
#include <gtest/gtest.h>

#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "devicemodel/configservice/ServiceRegistry.h"

namespace ZRDeviceModel {
namespace {

TEST(ConfigServiceRegistrationTest, ServiceTwoExistsOnlyAfterTheProgramRegistersIt)
{
    IServiceFactory* factory = nullptr;
    EXPECT_FALSE(CConfigServiceRegistrar::IsRegistered());
    EXPECT_EQ(ServiceError_NotRegistered,
              CServiceRegistry::Instance().GetServiceFactory(ServiceId_ConfigService, &factory));

    ASSERT_TRUE(RegisterConfigService());
    ASSERT_EQ(S_OK, CServiceRegistry::Instance().GetServiceFactory(ServiceId_ConfigService, &factory));
    ASSERT_NE(nullptr, factory);
    // A second call registers nothing new.
    EXPECT_TRUE(RegisterConfigService());
    IServiceFactory* again = nullptr;
    ASSERT_EQ(S_OK, CServiceRegistry::Instance().GetServiceFactory(ServiceId_ConfigService, &again));
    EXPECT_EQ(factory, again);
    again->Release();

    IServiceModelBase* service = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(&service));
    IConfigService* config = nullptr;
    EXPECT_EQ(S_OK, QueryInterface<IConfigService>(service, &config));
    FunctionTypeList types;
    EXPECT_EQ(S_OK, service->GetFunctionTypes(types));
    EXPECT_EQ((FunctionTypeList{1, 8, 3, 4}), types);
    if (config != nullptr) config->Release();
    service->Release();
    factory->Release();
}

}  // namespace
}  // namespace ZRDeviceModel
