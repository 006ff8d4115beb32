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

namespace {
// Runs before main, in a program that links this library: the library's
// link options keep this file's object through the anchor below.
CConfigServiceRegistrar g_configServiceRegistrar;
}  // namespace

}  // namespace ZRDeviceModel

// Referenced only by the library's link option, so that the static library
// member holding the registrar is always linked in.
extern "C" {
int ZRDeviceModel_ConfigServiceRegistrarAnchor = 0;
}
