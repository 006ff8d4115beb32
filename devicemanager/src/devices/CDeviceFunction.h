/*
 * Holds one function of a device as a type fixed at construction plus a friendly name, a driver
 * name and an address, exposed through IDeviceFunction; the strings are written only by Init and
 * cleared by Reset.
 */
#pragma once

#include <string>

#include "devicemanager/IDeviceFunction.h"

namespace ZRDeviceManager {

// One function of a device; owned and deleted by the device.
class CDeviceFunction : public IDeviceFunction {
public:
    explicit CDeviceFunction(DWORD type) : m_type(type) {}
    DWORD GetFunctionType() const override { return m_type; }
    const std::wstring& GetFriendlyName() const override { return m_friendlyName; }
    const std::wstring& GetDriverName() const override { return m_driverName; }
    const std::wstring& GetAddress() const override { return m_address; }
    void Init(const wchar_t* friendlyName, const wchar_t* driverName, const wchar_t* address) override;
    void Reset() override;

private:
    const DWORD m_type;
    std::wstring m_friendlyName;
    std::wstring m_driverName;
    std::wstring m_address;
};

}  // namespace ZRDeviceManager
