/*
 * Presents nodes of CDeviceTree as read-only registry keys under the HKLM Enum and Control\Class
 * paths, and forwards every other key and call to g_pRegistryApi. RegOpenKeyExW copies a node's
 * values into a heap TreeKey, whose pointer becomes the HKEY. m_keys, guarded by m_lock, records
 * the keys it has handed out, so later calls can tell tree keys from store keys. RegCloseKey frees
 * a tree key, and the destructor frees any still open. Queries turn the copied values into
 * registry byte layout, while writes and enumeration on tree keys are refused or find nothing.
 */
#include "pnp/DeviceRegistry.h"

#include <cstring>
#include <vector>

#include "pnp/GuidText.h"

namespace ZRDeviceManager {
namespace {

// A path must be longer than its prefix to match, so opening the bare Enum or Class key goes to
// the store.
const std::wstring kEnumPrefix = L"System\\CurrentControlSet\\Enum\\";
const std::wstring kClassPrefix = L"System\\CurrentControlSet\\Control\\Class\\";
const std::wstring kDeviceParameters = L"\\Device Parameters";

DeviceTreeValue Text(const std::wstring& text)
{
    DeviceTreeValue v;
    v.type = REG_SZ;
    v.text = text;
    return v;
}

// The values Windows keeps in a node's hardware key.
DeviceTreeValues HardwareKeyValues(const DeviceTreeNode& node)
{
    // Starts from the node's stored hardwareKey values, which the node's own fields then overwrite
    // under the same upper-case names that RegQueryValueExW looks up. Empty text fields are
    // skipped, but HARDWAREID and CONFIGFLAGS are always written, HARDWAREID even when the list is
    // empty.
    DeviceTreeValues values = node.hardwareKey;
    auto add = [&values](const wchar_t* name, const std::wstring& text) {
        if (!text.empty()) values[name] = Text(text);
    };
    add(L"DEVICEDESC", node.deviceDesc);
    add(L"SERVICE", node.service);
    add(L"CLASS", node.className);
    add(L"DRIVER", node.driverKeyName);
    add(L"MFG", node.mfg);
    add(L"FRIENDLYNAME", node.friendlyName);
    if (node.hasClass) add(L"CLASSGUID", ToUpper(GuidToText(node.classGuid)));
    DeviceTreeValue ids;
    ids.type = REG_MULTI_SZ;
    ids.texts = node.hardwareIds;
    values[L"HARDWAREID"] = ids;
    ids.texts = node.compatibleIds;
    if (!ids.texts.empty()) values[L"COMPATIBLEIDS"] = ids;
    DeviceTreeValue flags;
    flags.type = REG_DWORD;
    flags.number = node.configFlags;
    values[L"CONFIGFLAGS"] = flags;
    return values;
}

}  // namespace

ZRWinApi::IRegistryApi* DeviceRegistryApi()
{
    // One instance per process, built on first call over the shared tree.
    static CDeviceRegistryApi s_api(CDeviceTree::Instance());
    return &s_api;
}

CDeviceRegistryApi::~CDeviceRegistryApi()
{
    for (TreeKey* key : m_keys) delete key;
}

bool CDeviceRegistryApi::IsTreeKey(HKEY key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_keys.count(static_cast<TreeKey*>(key)) != 0;
}

LONG CDeviceRegistryApi::RegOpenKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result)
{
    const std::wstring path = subKey ? subKey : L"";
    // Both prefixes are matched without regard to case.
    const bool enumKey = StartsWithNoCase(path, kEnumPrefix) && path.size() > kEnumPrefix.size();
    const bool classKey = StartsWithNoCase(path, kClassPrefix) && path.size() > kClassPrefix.size();
    // Root-enumerated nodes keep their keys in the store itself.
    const bool rootKey = enumKey && StartsWithNoCase(path.substr(kEnumPrefix.size()), L"ROOT\\");
    // E.g. "...\Enum\ROOT\X" under HKEY_LOCAL_MACHINE goes to the store, as does any path under
    // another root handle.
    if (key != HKEY_LOCAL_MACHINE || (!enumKey && !classKey) || rootKey)
        return ZRWinApi::g_pRegistryApi->RegOpenKeyExW(key, subKey, access, result);
    if (!result) return ERROR_INVALID_PARAMETER;
    auto treeKey = std::make_unique<TreeKey>();
    if (enumKey) {
        std::wstring id = path.substr(kEnumPrefix.size());
        // E.g. "USB\A\1\Device Parameters" looks up node "USB\A\1" and shows its deviceParameters
        // instead of its hardware key values.
        const bool parameters = EndsWithNoCase(id, kDeviceParameters);
        if (parameters) id.resize(id.size() - kDeviceParameters.size());
        // A missing node triggers one rescan and a second lookup before the call fails.
        auto node = m_tree.FindNode(id);
        if (!node) {
            m_tree.Rescan();  // a device plugged in since the last listing
            node = m_tree.FindNode(id);
        }
        if (!node) return ERROR_FILE_NOT_FOUND;
        // The values are copied at open, so later changes to the tree are not seen through this
        // handle.
        treeKey->values = parameters ? node->deviceParameters : HardwareKeyValues(*node);
    } else {
        auto node = m_tree.FindByDriverKey(path.substr(kClassPrefix.size()));
        if (!node) {
            m_tree.Rescan();
            node = m_tree.FindByDriverKey(path.substr(kClassPrefix.size()));
        }
        // A driver key that matches no node, or only a root node, is read from the store instead.
        if (!node || node->root) return ZRWinApi::g_pRegistryApi->RegOpenKeyExW(key, subKey, access, result);
        treeKey->values = node->driverKey;
    }
    // Only the insertion needs m_lock, because the tree lookups above do not touch m_keys.
    std::lock_guard<std::mutex> lock(m_lock);
    *result = treeKey.get();
    // release() hands ownership to m_keys, which RegCloseKey and the destructor use to free the
    // key.
    m_keys.insert(treeKey.release());
    return ERROR_SUCCESS;
}

LONG CDeviceRegistryApi::RegCloseKey(HKEY key)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A tree key is freed under the lock; any other handle is forwarded after the lock is
        // dropped.
        auto it = m_keys.find(static_cast<TreeKey*>(key));
        if (it != m_keys.end()) {
            delete *it;
            m_keys.erase(it);
            return ERROR_SUCCESS;
        }
    }
    return ZRWinApi::g_pRegistryApi->RegCloseKey(key);
}

LONG CDeviceRegistryApi::RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD type, BYTE* data, LPDWORD dataSize)
{
    DeviceTreeValue value;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_keys.find(static_cast<TreeKey*>(key));
        if (it == m_keys.end())
            return ZRWinApi::g_pRegistryApi->RegQueryValueExW(key, valueName, type, data, dataSize);
        // A null name looks up the empty name. Upper-casing matches the upper-case names stored by
        // HardwareKeyValues.
        auto found = (*it)->values.find(ToUpper(valueName ? valueName : L""));
        if (found == (*it)->values.end()) return ERROR_FILE_NOT_FOUND;
        // The value is copied so the bytes can be built after the lock is released.
        value = found->second;
    }
    std::vector<BYTE> bytes;
    if (value.type == REG_DWORD) {
        bytes.resize(sizeof(DWORD));
        std::memcpy(bytes.data(), &value.number, sizeof(DWORD));
    } else {
        std::vector<wchar_t> chars;
        if (value.type == REG_SZ) {
            chars.assign(value.text.begin(), value.text.end());
        } else {
            for (const auto& t : value.texts) {
                chars.insert(chars.end(), t.begin(), t.end());
                chars.push_back(L'\0');
            }
        }
        chars.push_back(L'\0');
        bytes.resize(chars.size() * sizeof(wchar_t));
        std::memcpy(bytes.data(), chars.data(), bytes.size());
    }
    if (type) *type = value.type;
    // Without a size pointer, only a type-only query with no buffer succeeds.
    if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    // A null buffer asks for the size alone.
    if (!data) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    // A buffer that is too small gets the needed size back with nothing copied.
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// The device keys are read-only views; writes go to the registry store.
LONG CDeviceRegistryApi::RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result,
                                         LPDWORD disposition)
{
    // Tree keys are views of the device tree, so creating keys beneath them is refused.
    if (IsTreeKey(key)) return ERROR_ACCESS_DENIED;
    return ZRWinApi::g_pRegistryApi->RegCreateKeyExW(key, subKey, options, access, result, disposition);
}
LONG CDeviceRegistryApi::RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (IsTreeKey(key)) return ERROR_ACCESS_DENIED;
    return ZRWinApi::g_pRegistryApi->RegDeleteKeyW(key, subKey);
}
LONG CDeviceRegistryApi::SetValue(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (IsTreeKey(key)) return ERROR_ACCESS_DENIED;
    return ZRWinApi::g_pRegistryApi->SetValue(key, valueName, type, data, dataSize);
}
LONG CDeviceRegistryApi::RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    if (IsTreeKey(key)) return ERROR_ACCESS_DENIED;
    return ZRWinApi::g_pRegistryApi->RegDeleteValueW(key, valueName);
}
LONG CDeviceRegistryApi::RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength)
{
    // Enumeration ends at once on a tree key, so it looks empty even though its values can be read
    // by name.
    if (IsTreeKey(key)) return ERROR_NO_MORE_ITEMS;
    return ZRWinApi::g_pRegistryApi->RegEnumKeyExW(key, index, name, nameLength);
}
LONG CDeviceRegistryApi::RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD type,
                                       BYTE* data, LPDWORD dataSize)
{
    if (IsTreeKey(key)) return ERROR_NO_MORE_ITEMS;
    return ZRWinApi::g_pRegistryApi->RegEnumValueW(key, index, valueName, valueNameLength, type, data, dataSize);
}
LONG CDeviceRegistryApi::RegQueryInfoKeyW(HKEY key, LPDWORD subKeyCount, LPDWORD maxSubKeyLength, LPDWORD valueCount,
                                          LPDWORD maxValueNameLength, LPDWORD maxValueLength)
{
    if (IsTreeKey(key)) return ERROR_CALL_NOT_IMPLEMENTED;
    return ZRWinApi::g_pRegistryApi->RegQueryInfoKeyW(key, subKeyCount, maxSubKeyLength, valueCount,
                                                      maxValueNameLength, maxValueLength);
}

}  // namespace ZRDeviceManager
