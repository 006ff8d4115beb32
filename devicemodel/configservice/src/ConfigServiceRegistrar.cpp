#include "devicemodel/configservice/ConfigServiceRegistrar.h"

#include <new>

#include "ConfigService.h"
#include "devicemodel/configservice/ServiceRegistry.h"

namespace ZRDeviceModel {

bool CConfigServiceRegistrar::registered = false;

CConfigServiceRegistrar::CConfigServiceRegistrar()
{
    registered = false;
    auto* factory = new (std::nothrow) CServiceFactory<CConfigService>();
    if (factory == nullptr) return;
    factory->AddRef();
    IServiceFactory* queried = nullptr;
    if (SUCCEEDED(QueryInterface<IServiceFactory>(static_cast<IDisposable*>(factory), &queried)) &&
        queried != nullptr) {
        CServiceRegistry::Instance().RegisterServiceFactory(ServiceId_ConfigService, queried);
        queried->Release();
        registered = true;
    }
    factory->Release();  // the registry holds the only reference now
}

bool CConfigServiceRegistrar::IsRegistered()
{
    return registered;
}

bool RegisterConfigService()
{
    static CConfigServiceRegistrar s_registrar;
    return CConfigServiceRegistrar::IsRegistered();
}

}  // namespace ZRDeviceModel
