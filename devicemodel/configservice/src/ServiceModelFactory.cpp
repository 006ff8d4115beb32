/*
 * Creates service objects for devices and owns the device manager they come from.
 * AccessDeviceManager initialises the device-manager library and opens the manager on first need.
 * The friendly-name and device-id overloads of CreateServiceAccess open a device through that
 * manager, then call the device overload. The device overload gets the service's factory from the
 * registry, creates the service and initialises it on the device. Devices opened here are
 * remembered in openedDevices and closed by ReleaseDeviceManager, which the destructor calls,
 * before the manager and the library are shut down.
 */
#include "devicemodel/configservice/ServiceModelFactory.h"

#include "ServiceModelLog.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemodel/configservice/ServiceRegistry.h"
#include "platform/utils/Progress.h"
#include "platform/utils/Ref.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ServiceModelLogModule)

namespace ZRDeviceModel {

CServiceModelFactory::~CServiceModelFactory()
{
    ReleaseDeviceManager();
}

HRESULT CServiceModelFactory::AccessDeviceManager(ZRDeviceManager::IDeviceManager** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CServiceModelFactory::AccessDeviceManager");
    bool failed = false;
    if (!libraryInitialised) {
        // A library that fails to initialise leaves the flag false, so the next call tries again.
        libraryInitialised = ZRDeviceManager::InitDeviceManagerLib() == S_OK;
        failed = !libraryInitialised;
    }
    if (libraryInitialised && deviceManager == nullptr) {
        // The manager is opened once and kept, and a failed open is retried on a later call. For
        // example, if the library comes up but the open fails, the call returns E_FAIL, and the
        // next call skips the library and tries only the open again.
        failed = ZRDeviceManager::OpenDeviceManager(&deviceManager) != S_OK;
        if (failed) deviceManager = nullptr;
    }
    if (out != nullptr) *out = deviceManager;
    return zrLog.SetResult(failed || deviceManager == nullptr ? E_FAIL : S_OK);
}

HRESULT CServiceModelFactory::ReleaseDeviceManager()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CServiceModelFactory::ReleaseDeviceManager");
    if (deviceManager != nullptr) {
        // Only devices opened by the two overloads are closed. A device passed straight to the
        // device overload stays the caller's.
        for (ZRDeviceManager::IDevice* device : openedDevices) deviceManager->CloseDevice(device);
        openedDevices.clear();
        ZRDeviceManager::CloseDeviceManager(deviceManager);
        deviceManager = nullptr;
    }
    if (libraryInitialised) {
        ZRDeviceManager::TermDeviceManagerLib();
        libraryInitialised = false;
    }
    return zrLog.SetResult(S_OK);
}

HRESULT CServiceModelFactory::CreateServiceAccess(int serviceId, ZRDeviceManager::IDevice* device,
                                                  ZRUtils::IProgress* progress, IServiceModelBase** out,
                                                  FunctionTypeList functionTypes)
{
    ZR_LOG_SCOPE_PARAMS(L"ZRDeviceModel::CServiceModelFactory::CreateServiceAccess", L"serviceId=%d", serviceId);
    if (device == nullptr || out == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *out = nullptr;

    ZRUtils::CRef<IServiceFactory> factory;
    HRESULT hr = CServiceRegistry::Instance().GetServiceFactory(serviceId, factory.Out());
    if (FAILED(hr)) return zrLog.SetResult(hr);
    hr = factory->CreateInstance(out);
    // The factory reference is dropped as soon as the instance exists.
    factory.Reset();

    if (SUCCEEDED(hr) && *out != nullptr) {
        // A service that fails to initialise is released at once, so the caller never receives it.
        hr = (*out)->Initialize(device, progress, functionTypes);
        if (FAILED(hr)) {
            DestroyServiceAccess(*out);
            *out = nullptr;
        }
    }
    return zrLog.SetResult(hr);
}

HRESULT CServiceModelFactory::CreateServiceAccess(int serviceId, int functionType, const std::wstring& friendlyName,
                                                  ZRUtils::IProgress* progress, IServiceModelBase** out, bool secure)
{
    ZR_LOG_SCOPE_PARAMS(L"ZRDeviceModel::CServiceModelFactory::CreateServiceAccess",
                        L"serviceId=%d, functionType=%d, friendlyName=%s", serviceId, functionType,
                        friendlyName.c_str());
    if (out != nullptr) *out = nullptr;
    HRESULT hr = AccessDeviceManager(nullptr);
    if (FAILED(hr)) return zrLog.SetResult(hr);

    // There are two steps, one after the device opens and one after the service is built. The same
    // aggregator goes to OpenDevice and to the service's Initialize.
    ZRUtils::CProgressAggregator steps(progress, 2);
    ZRDeviceManager::IDevice* device = nullptr;
    // Any result other than S_OK, or no device, is reported as DM_E_SESSION_OPEN_FAILED.
    if (deviceManager->OpenDevice(friendlyName.c_str(), static_cast<DWORD>(functionType), &device, &steps) != S_OK ||
        device == nullptr)
        return zrLog.SetResult(DM_E_SESSION_OPEN_FAILED);
    return zrLog.SetResult(CreateForOpenedDevice(serviceId, device, secure, steps, out));
}

HRESULT CServiceModelFactory::CreateServiceAccess(int serviceId, const std::wstring& deviceId, int connectionType,
                                                  ZRUtils::IProgress* progress, IServiceModelBase** out, bool secure,
                                                  int openFlags)
{
    ZR_LOG_SCOPE_PARAMS(L"ZRDeviceModel::CServiceModelFactory::CreateServiceAccess",
                        L"serviceId=%d, deviceId=%s, connectionType=%d", serviceId, deviceId.c_str(), connectionType);
    if (out != nullptr) *out = nullptr;
    HRESULT hr = AccessDeviceManager(nullptr);
    if (FAILED(hr)) return zrLog.SetResult(hr);

    ZRUtils::CProgressAggregator steps(progress, 2);
    ZRDeviceManager::IDevice* device = nullptr;
    // A non-zero openFlags becomes OpenDevice's final true argument.
    if (deviceManager->OpenDevice(deviceId.c_str(), static_cast<DWORD>(connectionType), &device, &steps,
                                  openFlags != 0) != S_OK ||
        device == nullptr)
        return zrLog.SetResult(DM_E_SESSION_OPEN_FAILED);
    return zrLog.SetResult(CreateForOpenedDevice(serviceId, device, secure, steps, out));
}

HRESULT CServiceModelFactory::CreateForOpenedDevice(int serviceId, ZRDeviceManager::IDevice* device, bool secure,
                                                    ZRUtils::CProgressAggregator& steps, IServiceModelBase** out)
{
    HRESULT hr = S_OK;
    if (!steps.Step(0)) {
        hr = DM_E_CANCELLED;
    } else {
        // The secure setting is applied to the device before the service is created on it.
        device->SetSecure(secure);
        // An empty type list lets the service keep its own function types.
        hr = CreateServiceAccess(serviceId, device, &steps, out, FunctionTypeList{});
        if (SUCCEEDED(hr) && !steps.Step(0)) {
            // A cancel after a successful build releases the new service and reports
            // DM_E_CANCELLED.
            if (out != nullptr && *out != nullptr) (*out)->Release();
            if (out != nullptr) *out = nullptr;
            hr = DM_E_CANCELLED;
        }
    }
    // On any failure the device is closed here. On success it joins openedDevices, to be closed by
    // ReleaseDeviceManager.
    if (FAILED(hr))
        deviceManager->CloseDevice(device);
    else
        openedDevices.push_back(device);
    return hr;
}

HRESULT CServiceModelFactory::DestroyServiceAccess(IServiceModelBase* service)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CServiceModelFactory::DestroyServiceAccess");
    // A null service gives E_FAIL; otherwise the caller's one reference is released.
    if (service == nullptr) return zrLog.SetResult(E_FAIL);
    service->Release();
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceModel
