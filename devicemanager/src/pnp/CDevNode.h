// One Plug-and-Play device node of the (synthetic) device tree. A value
// object: copied freely; every operation answers false (or leaves its output
// as it was) when the handle is 0 or the system call fails.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/winapi/ISetupApi.h"

namespace ZRDeviceManager {

class CDevNode {
public:
    CDevNode() = default;
    explicit CDevNode(DEVINST handle) : m_handle(handle) {}
    // Finds phantom nodes (of disconnected devices) too; not found: handle 0.
    explicit CDevNode(const std::wstring& instanceId);
    virtual ~CDevNode() = default;
    CDevNode(const CDevNode&) = default;
    CDevNode& operator=(const CDevNode&) = default;

    DEVINST GetHandle() const { return m_handle; }

    bool GetInstanceId(std::wstring& id) const;
    bool HasDeviceId() const;
    bool GetDeviceIdPart(std::wstring& part) const;
    bool GetInstanceIdPart(std::wstring& part) const;
    bool IsDisconnected() const;
    bool IsOnline() const;
    bool GetRegistryPropertyString(ULONG property, std::wstring& value) const;
    bool GetRegistryPropertyMultiString(ULONG property, std::vector<std::wstring>& values) const;
    // Reads the node's registry property as a 32-bit value (ConfigFlags).
    bool GetRegistryPropertyDword(ULONG property, DWORD& value) const;
    bool GetSetupClass(GUID& guid) const;
    bool GetDeviceKeyValue(const wchar_t* valueName, std::wstring& value) const;
    bool GetDeviceParameter(const wchar_t* valueName, DWORD& value) const;
    bool GetPortName(std::wstring& port) const;
    bool GetDriverKeyPath(std::wstring& path) const;
    bool GetDriverKeyValue(const wchar_t* valueName, std::wstring& value) const;
    bool GetDevicePath(const GUID& interfaceClass, std::wstring& path) const;
    bool GetDriveLetter(std::wstring& drive) const;
    // Through the library's devnode cache; false while the library is not initialised.
    bool GetParent(CDevNode& parent) const;
    bool GetChild(CDevNode& child) const;

private:
    DEVINST m_handle = 0;
};

}  // namespace ZRDeviceManager
