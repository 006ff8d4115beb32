// The program's export Create_Config_JobFactory. Kept alone in its file: a
// test program that brings its own export links without this one.
#include <new>

#include "ConfigJobFactory.h"
#include "ServiceModelLog.h"
#include "platform/utils/Ref.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::ConfigServiceLogModule)

extern "C" __attribute__((visibility("default"))) ZRDeviceModel::IConfigJobFactory* Create_Config_JobFactory(
    ZRDeviceManager::IDevice* device)
{
    using namespace ZRDeviceModel;
    ZR_LOG_SCOPE(L"Create_Config_JobFactory");
    // The CRef holds the new factory for this scope; the caller gets the interface pointer
    // obtained through QueryInterface.
    ZRUtils::CRef<CConfigJobFactory> factory;
    // The nothrow form answers an allocation failure with null, checked below, instead of throwing
    // out of this C export.
    factory.Assign(new (std::nothrow) CConfigJobFactory(device));
    if (!factory) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Unable to alloc memory for CConfigJobFactory: %S", "std::bad_alloc");
        return nullptr;
    }
    IConfigJobFactory* result = nullptr;
    // Any failure returns null; the log tells E_NOINTERFACE apart from other QueryInterface
    // failures.
    const HRESULT hr = QueryInterface<IConfigJobFactory>(static_cast<IDisposable*>(factory.Get()), &result);
    if (FAILED(hr)) {
        // Reset so that a failed query never hands back whatever QueryInterface left in the
        // pointer.
        result = nullptr;
        if (hr == E_NOINTERFACE)
            ZR_LOG(ZRLogging::LOG_ERROR, L"CConfigJobFactory did not support IConfigJobFactory");
        else
            ZR_LOG(ZRLogging::LOG_ERROR, L"Other failure of QueryInterface<IConfigJobFactory>");
    }
    return result;
}
