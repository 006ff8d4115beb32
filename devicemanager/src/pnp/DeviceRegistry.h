// The registry as the device manager reads it: the keys Windows keeps for
// device nodes come from the synthetic device tree,
//   HKLM\System\CurrentControlSet\Enum\<instance ID>[\Device Parameters]
//   HKLM\System\CurrentControlSet\Control\Class\{class}\nnnn   (driver keys)
// and every other key from the registry facade (g_pRegistryApi) as it is
// installed at the time of the call. Thread-safe.
#pragma once

#include <mutex>
#include <set>

#include "platform/winapi/IRegistryApi.h"
#include "pnp/DeviceTree.h"

namespace ZRDeviceManager {

class CDeviceRegistryApi : public ZRWinApi::IRegistryApi {
public:
    explicit CDeviceRegistryApi(CDeviceTree& tree) : m_tree(tree) {}
    ~CDeviceRegistryApi() override;

    LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result) override;
    LONG RegCloseKey(HKEY key) override;
    LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result,
                         LPDWORD disposition) override;
    LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) override;
    LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD type, BYTE* data, LPDWORD dataSize) override;
    LONG SetValue(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD dataSize) override;
    LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) override;
    LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength) override;
    LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD type, BYTE* data,
                       LPDWORD dataSize) override;
    LONG RegQueryInfoKeyW(HKEY key, LPDWORD subKeyCount, LPDWORD maxSubKeyLength, LPDWORD valueCount,
                          LPDWORD maxValueNameLength, LPDWORD maxValueLength) override;

private:
    struct TreeKey {
        DeviceTreeValues values;
    };
    bool IsTreeKey(HKEY key);

    CDeviceTree& m_tree;
    std::mutex m_lock;
    std::set<TreeKey*> m_keys;
};

// The registry the device manager reads through.
ZRWinApi::IRegistryApi* DeviceRegistryApi();

}  // namespace ZRDeviceManager
