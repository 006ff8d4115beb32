// The entry point for a client that wants to talk to one printer: a service
// by service id for a device, or for a device found by its keys through a
// device manager that the factory opens on first need.
#pragma once

#include <string>
#include <vector>

#include "devicemanager/IDeviceManager.h"
#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Progress.h"

namespace ZRDeviceModel {

class IServiceModelFactory : public virtual IDisposable {
public:
    // An initialised service for the device; one reference for the caller.
    // An empty function-type list leaves the service's own default.
    virtual HRESULT CreateServiceAccess(int serviceId, ZRDeviceManager::IDevice* device, ZRUtils::IProgress* progress,
                                        IServiceModelBase** out, FunctionTypeList functionTypes) = 0;
    // The same for the installed device whose function of the type carries
    // the friendly name; `secure` selects HTTPS for a network device.
    virtual HRESULT CreateServiceAccess(int serviceId, int functionType, const std::wstring& friendlyName,
                                        ZRUtils::IProgress* progress, IServiceModelBase** out, bool secure) = 0;
    // The same for the device with the identifier and connection type.
    virtual HRESULT CreateServiceAccess(int serviceId, const std::wstring& deviceId, int connectionType,
                                        ZRUtils::IProgress* progress, IServiceModelBase** out, bool secure,
                                        int openFlags) = 0;
    // Releases one reference of the service.
    virtual HRESULT DestroyServiceAccess(IServiceModelBase* service) = 0;

protected:
    virtual ~IServiceModelFactory() = default;
};

// Used on one thread. A service made for a device found by its keys holds a
// device of this factory's device manager: release it before the factory,
// which closes every device it opened before it closes the manager.
class CServiceModelFactory : public IDisposableImpl, public IServiceModelFactory {
public:
    CServiceModelFactory() = default;
    ~CServiceModelFactory() override;

    HRESULT CreateServiceAccess(int serviceId, ZRDeviceManager::IDevice* device, ZRUtils::IProgress* progress,
                                IServiceModelBase** out, FunctionTypeList functionTypes) override;
    HRESULT CreateServiceAccess(int serviceId, int functionType, const std::wstring& friendlyName,
                                ZRUtils::IProgress* progress, IServiceModelBase** out, bool secure) override;
    HRESULT CreateServiceAccess(int serviceId, const std::wstring& deviceId, int connectionType,
                                ZRUtils::IProgress* progress, IServiceModelBase** out, bool secure,
                                int openFlags) override;
    HRESULT DestroyServiceAccess(IServiceModelBase* service) override;

    // Initialises the device-manager library and opens the device manager
    // once; out (when given) receives it. E_FAIL when either is unavailable.
    HRESULT AccessDeviceManager(ZRDeviceManager::IDeviceManager** out);
    // Closes the devices this factory opened, then the device manager, and
    // terminates the library if this factory initialised it. Always 0.
    HRESULT ReleaseDeviceManager();

private:
    // The tail shared by the overloads by device keys, once the device is open.
    HRESULT CreateForOpenedDevice(int serviceId, ZRDeviceManager::IDevice* device, bool secure,
                                  ZRUtils::CProgressAggregator& steps, IServiceModelBase** out);

    bool libraryInitialised = false;
    ZRDeviceManager::IDeviceManager* deviceManager = nullptr;
    // Devices the manager deletes only when they are closed.
    std::vector<ZRDeviceManager::IDevice*> openedDevices;
};

}  // namespace ZRDeviceModel
