#include "app/DeviceModelAccess.h"

#include "devicemanager/DeviceManagerLib.h"
#include "io/CIOFactory.h"

namespace ZRTessfold {

namespace {

// The configuration service is not part of the program yet.
class CUnregisteredConfigServiceAccess : public IConfigServiceAccess {
public:
    bool IsRegistered() override { return false; }
    HRESULT CreateServiceAccess(int, ZRDeviceManager::IDevice*, ZRUtils::IProgress*,
                                ZRDeviceModel::IServiceModelBase** out, ZRDeviceModel::FunctionTypeList) override
    {
        if (out != nullptr) *out = nullptr;
        return MakeHResult(0x83E8E8FDu);  // no factory registered under the id
    }
};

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

CDeviceManagerLibrary g_deviceManagerLibrary;
CUnregisteredConfigServiceAccess g_unregistered;
CIOFactoryConnector g_ioFactoryConnector;

}  // namespace

IDeviceManagerLibrary* g_pDeviceManagerLibrary = &g_deviceManagerLibrary;
IConfigServiceAccess* g_pConfigServiceAccess = &g_unregistered;
IFlashConnector* g_pFlashConnector = &g_ioFactoryConnector;

}  // namespace ZRTessfold
