/*
 * Registers a factory of CConfigService with the process's service registry under
 * ServiceId_ConfigService. RegisterConfigService builds a function-local static registrar on its
 * first call; later calls only report the stored outcome.
 */
#include "devicemodel/configservice/ConfigServiceRegistrar.h"

#include <new>

#include "ConfigService.h"
#include "devicemodel/configservice/ServiceRegistry.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

bool CConfigServiceRegistrar::registered = false;

CConfigServiceRegistrar::CConfigServiceRegistrar()
{
    registered = false;
    // When both go, the registry holds the only reference.
    ZRUtils::CRef<CServiceFactory<CConfigService>> factory;
    factory.Assign(new (std::nothrow) CServiceFactory<CConfigService>());
    if (!factory) return;
    ZRUtils::CRef<IServiceFactory> queried;
    if (SUCCEEDED(QueryInterface<IServiceFactory>(static_cast<IDisposable*>(factory.Get()), queried.Out())) &&
        queried) {
        CServiceRegistry::Instance().RegisterServiceFactory(ServiceId_ConfigService, queried.Get());
        registered = true;
    }
}

bool CConfigServiceRegistrar::IsRegistered()
{
    return registered;
}

bool RegisterConfigService()
{
    // Built once even under concurrent first calls; a failed registration is not retried.
    static CConfigServiceRegistrar s_registrar;
    return CConfigServiceRegistrar::IsRegistered();
}

}  // namespace ZRDeviceModel
