// Single values under HKEY_LOCAL_MACHINE (device keys, port data), read
// through the device registry (DeviceRegistryApi). Results: 0 or a DMError_*.
#pragma once

#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

class CRegUtil {
public:
    // A null `subKey` reads from HKEY_LOCAL_MACHINE itself.
    static HRESULT GetValue(const wchar_t* subKey, const wchar_t* valueName, std::wstring& value);
    static HRESULT GetValue(const wchar_t* subKey, const wchar_t* valueName, std::vector<std::wstring>& values);
    static HRESULT GetValue(const wchar_t* subKey, const wchar_t* valueName, DWORD& value);
};

}  // namespace ZRDeviceManager
