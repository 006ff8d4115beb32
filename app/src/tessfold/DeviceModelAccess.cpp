/*
 * Adapts the device manager library, the configuration-service factory and the I/O factory to the
 * IDeviceManagerLibrary, IConfigServiceAccess and IFlashConnector interfaces, each method
 * forwarding its arguments and result unchanged. One instance of each adapter lives in this file
 * with static storage, and only the three g_p pointers at its end make them reachable, so other
 * code reaches these libraries through the interfaces alone. Each pointer is set to the address of
 * an object with static storage, which is constant initialization, so it already holds its value
 * before any dynamic initializer of another file runs.
 */
#include "app/DeviceModelAccess.h"

#include <utility>

#include "devicemanager/DeviceManagerLib.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "devicemodel/configservice/ServiceModelFactory.h"
#include "io/CIOFactory.h"

namespace ZRTessfold {

namespace {

// The configuration service through a service-model factory of the
// caller's thread (one per request, so no factory is shared by threads).
// Until the program registers the service, every request is refused.
class CServiceModelAccess : public IConfigServiceAccess {
public:
    // Whether the program has registered the service is read from CConfigServiceRegistrar on each
    // call; nothing is cached here.
    bool IsRegistered() override { return ZRDeviceModel::CConfigServiceRegistrar::IsRegistered(); }
    HRESULT CreateServiceAccess(int serviceId, ZRDeviceManager::IDevice* device, ZRUtils::IProgress* progress,
                                ZRDeviceModel::IServiceModelBase** out,
                                ZRDeviceModel::FunctionTypeList functionTypes) override
    {
        // The factory is a local of this call, so each request, on whichever thread it is made,
        // uses its own factory and it ends when the call returns.
        ZRDeviceModel::CServiceModelFactory factory;
        // This is set before the request so that the factory runs CreateServiceAccess with the
        // no-auto-delete setting.
        factory.SetNoAutoDelete(true);
        return factory.CreateServiceAccess(serviceId, device, progress, out, std::move(functionTypes));
    }
};

// Two ways to open a device connection: by the function types the connection must offer or by an
// address string; both return what CIOFactory returns.
class CIOFactoryConnector : public IFlashConnector {
public:
    ZRIOStack::IDeviceConnection* CreateDeviceConnection(ZRDeviceManager::IDevice* device,
                                                         const std::vector<DWORD>& functionTypes) override
    {
        return ZRIOStack::CIOFactory::CreateDeviceConnection(device, functionTypes);
    }
    ZRIOStack::IDeviceConnection* CreateDeviceConnection(ZRDeviceManager::IDevice* device,
                                                         const wchar_t* address) override
    {
        return ZRIOStack::CIOFactory::CreateDeviceConnection(device, address);
    }
};

class CDeviceManagerLibrary : public IDeviceManagerLibrary {
public:
    HRESULT InitDeviceManagerLib() override { return ZRDeviceManager::InitDeviceManagerLib(); }
    HRESULT TermDeviceManagerLib() override { return ZRDeviceManager::TermDeviceManagerLib(); }
    HRESULT OpenDeviceManager(ZRDeviceManager::IDeviceManager** out) override
    {
        return ZRDeviceManager::OpenDeviceManager(out);
    }
    HRESULT CloseDeviceManager(ZRDeviceManager::IDeviceManager* manager) override
    {
        return ZRDeviceManager::CloseDeviceManager(manager);
    }
};

// These three are never copied or replaced; the exported pointers below always point at them.
CDeviceManagerLibrary g_deviceManagerLibrary;
CServiceModelAccess g_serviceModelAccess;
CIOFactoryConnector g_ioFactoryConnector;

}  // namespace

IDeviceManagerLibrary* g_pDeviceManagerLibrary = &g_deviceManagerLibrary;
IConfigServiceAccess* g_pConfigServiceAccess = &g_serviceModelAccess;
IFlashConnector* g_pFlashConnector = &g_ioFactoryConnector;

}  // namespace ZRTessfold
