// Only the registry is referenced here, never the registrar: the service
// under id 2 proves that the registrar's static initialiser was linked in
// and ran before main.
#include <gtest/gtest.h>

#include "devicemodel/configservice/ServiceRegistry.h"

namespace ZRDeviceModel {
namespace {

TEST(ConfigServiceRegistrationTest, ServiceTwoIsRegisteredBeforeMain)
{
    IServiceFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CServiceRegistry::Instance().GetServiceFactory(ServiceId_ConfigService, &factory));
    ASSERT_NE(nullptr, factory);

    IServiceModelBase* service = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(&service));
    ASSERT_NE(nullptr, service);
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
