// The seams through which the update application reaches printers: the
// device-manager library, the configuration service (service model) and the
// raw connection that carries a firmware file. Each is a process-wide
// instance that tests replace (swap only while no other thread uses it).
//
// The default configuration-service access uses the service-model factory
// and reports the service as registered once the program has called
// ZRDeviceModel::RegisterConfigService(); before that every query fails
// with E_UNEXPECTED.
#pragma once

#include <vector>

#include "devicemanager/IDeviceManager.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "io/IDeviceConnection.h"

namespace ZRTessfold {

class IConfigServiceAccess {
public:
    virtual ~IConfigServiceAccess() = default;
    // The configuration service's registration flag; no service is requested
    // while it is false.
    virtual bool IsRegistered() = 0;
    // A service for the device, created and initialised as the service-model
    // factory's CreateServiceAccess by device does; one reference for the caller.
    virtual HRESULT CreateServiceAccess(int serviceId, ZRDeviceManager::IDevice* device, ZRUtils::IProgress* progress,
                                        ZRDeviceModel::IServiceModelBase** out,
                                        ZRDeviceModel::FunctionTypeList functionTypes) = 0;
};

// Connections for the firmware transfer; by default the I/O library's
// connection factory.
class IFlashConnector {
public:
    virtual ~IFlashConnector() = default;
    virtual ZRIOStack::IDeviceConnection* CreateDeviceConnection(ZRDeviceManager::IDevice* device,
                                                                 const std::vector<DWORD>& functionTypes) = 0;
    virtual ZRIOStack::IDeviceConnection* CreateDeviceConnection(ZRDeviceManager::IDevice* device,
                                                                 const wchar_t* address) = 0;
};

// The device-manager library's entry points; by default the library itself.
class IDeviceManagerLibrary {
public:
    virtual ~IDeviceManagerLibrary() = default;
    virtual HRESULT InitDeviceManagerLib() = 0;
    virtual HRESULT TermDeviceManagerLib() = 0;
    virtual HRESULT OpenDeviceManager(ZRDeviceManager::IDeviceManager** out) = 0;
    virtual HRESULT CloseDeviceManager(ZRDeviceManager::IDeviceManager* manager) = 0;
};

extern IDeviceManagerLibrary* g_pDeviceManagerLibrary;
extern IConfigServiceAccess* g_pConfigServiceAccess;
extern IFlashConnector* g_pFlashConnector;

}  // namespace ZRTessfold
