// One factory per service kind; the registry maps service ids to them.
#pragma once

#include <new>

#include "devicemodel/ConfigServiceInterfaces.h"
#include "devicemodel/common/DeviceModelErrors.h"
#include "platform/utils/Disposable.h"

namespace ZRDeviceModel {

class IServiceFactory : public virtual IDisposable {
public:
    // A new service with one reference for the caller; out null on failure.
    virtual HRESULT CreateInstance(IServiceModelBase** out) = 0;

protected:
    virtual ~IServiceFactory() = default;
};

template <typename TService>
class CServiceFactory : public IDisposableImpl, public IServiceFactory {
public:
    HRESULT CreateInstance(IServiceModelBase** out) override
    {
        if (out == nullptr) return E_INVALIDARG;
        *out = nullptr;
        TService* service = new (std::nothrow) TService();
        if (service == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = QueryInterface<IServiceModelBase>(static_cast<IDisposable*>(service), out);
        if (FAILED(hr) || *out == nullptr) {
            *out = nullptr;
            delete service;  // never counted, so deleted directly
            return DM_E_INTERFACE_UNAVAILABLE;
        }
        return S_OK;
    }

protected:
    ~CServiceFactory() override = default;
};

}  // namespace ZRDeviceModel
