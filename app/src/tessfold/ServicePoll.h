// Helpers for one conversation with a printer's configuration service:
// counted references released at scope end and the service request.
#pragma once

#include "app/DeviceModelAccess.h"

namespace ZRTessfold {

// Holds one counted reference and releases it.
template <typename T>
class CRef {
public:
    CRef() = default;
    ~CRef() { Reset(); }
    CRef(const CRef&) = delete;
    CRef& operator=(const CRef&) = delete;

    T** Out()
    {
        Reset();
        return &m_p;
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Reset()
    {
        if (m_p != nullptr) m_p->Release();
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

inline bool IsTransientServiceError(HRESULT hr)
{
    return hr == ZRDeviceModel::ConfigError_SessionOpenFailed || hr == ZRDeviceModel::ConfigError_HttpTimeout ||
           hr == ZRDeviceModel::ConfigError_DeviceNotInstalled;
}

}  // namespace ZRTessfold
