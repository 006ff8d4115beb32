// The device base shared by every device class.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDevice.h"
#include "devices/CDeviceFunction.h"

namespace ZRDeviceManager {

// Deleted through this class by its owner (manager or collection).
class CDevice {
public:
    // Virtual so that deleting through CDevice, as owners do, runs the full derived destructor.
    virtual ~CDevice() = default;
    virtual HRESULT Init(const wchar_t* identifier, ZRUtils::IProgress* progress, bool onlineOnly) = 0;
    virtual IDevice* AsDevice() = 0;
};

template <typename TInterface>
class CDeviceT : public CDevice, public TInterface {
public:
    // Inside the destructor the call binds to this class's own Reset, not to an override of a
    // derived class, which is already destroyed.
    ~CDeviceT() override { Reset(); }
    IDevice* AsDevice() override { return this; }

    virtual void Reset()
    {
        m_modelName.clear();
        m_serialNumber.clear();
        m_containerId.clear();
        m_badDevNode = false;
        ReleaseFunctions();
    }
    // Deletes each stored function and nulls its slot, so a later AddFunction of that type
    // succeeds.
    virtual void ReleaseFunctions()
    {
        for (auto& f : m_functions) {
            delete f;
            f = nullptr;
        }
    }
    virtual bool HasAnyFunction() const
    {
        for (DWORD t = DeviceFunction_First; t <= DeviceFunction_Last; ++t)
            if (HasFunction(t)) return true;
        return false;
    }

    bool HasFunction(DWORD type) const override
    {
        // Types outside DeviceFunction_First..DeviceFunction_Last answer false without touching
        // the array; in range, the type itself is the slot index.
        return type >= DeviceFunction_First && type <= DeviceFunction_Last && m_functions[type] != nullptr;
    }
    bool HasFunctionIn(const std::vector<DWORD>& types) const override
    {
        for (DWORD t : types)
            if (HasFunction(t)) return true;
        return false;
    }
    bool HasBadDevNode() const override { return m_badDevNode; }
    bool IsDriverMissing() const override { return m_driverMissing; }
    const std::wstring& GetModelName() const override { return m_modelName; }
    const std::wstring& GetSerialNumber() const override { return m_serialNumber; }
    const std::wstring& GetContainerID() const override { return m_containerId; }
    HRESULT QueryBluetoothDevice(IBluetoothDevice** out) override
    {
        // Devices of this base have no Bluetooth interface; a null out still reports
        // DMError_InvalidArgument first.
        return out ? DMError_NoInterface : DMError_InvalidArgument;
    }
    HRESULT GetFunction(DWORD type, IDeviceFunction** out) override
    {
        if (!out) return DMError_InvalidArgument;
        if (HasFunction(type)) {
            *out = m_functions[type];
            return S_OK;
        }
        // For an absent type: DMError_NotSupported when the device has some other function,
        // DMError_NotPresent when it has none; a device with only a print function asked for scan
        // gets DMError_NotSupported.
        return HasAnyFunction() ? DMError_NotSupported : DMError_NotPresent;
    }
    bool IsSecure() const override { return m_secure; }
    void SetSecure(bool secure) override { m_secure = secure; }

protected:
    // Stores a new function of `type` unless one exists; false when it existed.
    bool AddFunction(DWORD type, const std::wstring& friendlyName, const std::wstring& driverName,
                     const std::wstring& address)
    {
        // The range test is still needed after HasFunction, which also returns false for
        // out-of-range types.
        if (HasFunction(type) || type < DeviceFunction_First || type > DeviceFunction_Last) return false;
        auto* function = new CDeviceFunction(type);
        function->Init(friendlyName.c_str(), driverName.c_str(), address.c_str());
        m_functions[type] = function;
        return true;
    }

    std::wstring m_modelName;
    std::wstring m_serialNumber;
    std::wstring m_containerId;
    // Indexed by function type, with null meaning the type is absent; the entries are owned and
    // deleted by ReleaseFunctions.
    std::array<CDeviceFunction*, 9> m_functions{};
    bool m_badDevNode = false;
    bool m_secure = false;
    bool m_driverMissing = false;
};

}  // namespace ZRDeviceManager
