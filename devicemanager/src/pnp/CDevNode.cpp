/*
 * Answers questions about one Plug-and-Play device node using Configuration Manager calls on its
 * handle, registry values under its Enum and Class keys, and SetupDi interface enumeration. Most
 * lookups start from GetInstanceId, so a zero handle or a node the system no longer knows makes
 * them return false. The driver key is accepted only when its MatchingDeviceId is one of the
 * node's IDs. Drive letters come from matching an interface path against MountedDevices, falling
 * back to the first child node.
 */
#include "pnp/CDevNode.h"

#include <cstring>
#include <vector>

#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/CDevNodeCache.h"
#include "pnp/CRegUtil.h"
#include "pnp/CSysfsSetupApi.h"
#include "pnp/DeviceRegistry.h"
#include "pnp/DeviceTree.h"
#include "pnp/GuidText.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

const wchar_t kEnumKey[] = L"System\\CurrentControlSet\\Enum\\";
const wchar_t kClassKey[] = L"System\\CurrentControlSet\\Control\\Class\\";

// Reads a Configuration Manager property: size first (must answer
// buffer-too-small with the expected type), then the data.
bool ReadProperty(DEVINST handle, ULONG property, DWORD wantedType, std::vector<BYTE>& data)
{
    // The first call, with no buffer, must fail with CR_BUFFER_SMALL and report the wanted type
    // and a non-zero size. Anything else, even success, rejects the property before the second
    // call fills the buffer.
    if (handle == 0) return false;
    ULONG type = 0, size = 0;
    if (SetupApi()->CM_Get_DevNode_Registry_PropertyW(handle, property, &type, nullptr, &size, 0) !=
            CR_BUFFER_SMALL ||
        type != wantedType || size == 0)
        return false;
    data.assign(size, 0);
    return SetupApi()->CM_Get_DevNode_Registry_PropertyW(handle, property, &type, data.data(), &size, 0) ==
           CR_SUCCESS;
}

}  // namespace

CDevNode::CDevNode(const std::wstring& instanceId)
{
    DEVINST handle = 0;
    if (SetupApi()->CM_Locate_DevNodeW(&handle, instanceId.c_str(), CM_LOCATE_DEVNODE_PHANTOM) == CR_SUCCESS)
        m_handle = handle;
}

bool CDevNode::GetInstanceId(std::wstring& id) const
{
    if (m_handle == 0) return false;
    wchar_t buffer[200] = {};
    // Any result other than CR_SUCCESS is a failure, and wcsnlen keeps the copy inside the buffer
    // even when there is no terminator.
    if (SetupApi()->CM_Get_Device_IDW(m_handle, buffer, 200, 0) != CR_SUCCESS) return false;
    id.assign(buffer, wcsnlen(buffer, 200));
    return true;
}

bool CDevNode::HasDeviceId() const
{
    std::wstring id;
    return GetInstanceId(id);
}

bool CDevNode::GetDeviceIdPart(std::wstring& part) const
{
    std::wstring id;
    if (!GetInstanceId(id)) return false;
    // The ID is split at the last backslash: ROOT\PRINTER\0000 gives ROOT\PRINTER here and 0000 in
    // GetInstanceIdPart. An ID with no backslash fails both.
    size_t slash = id.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    part = id.substr(0, slash);
    return true;
}

bool CDevNode::GetInstanceIdPart(std::wstring& part) const
{
    std::wstring id;
    if (!GetInstanceId(id)) return false;
    size_t slash = id.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    part = id.substr(slash + 1);
    return true;
}

bool CDevNode::IsDisconnected() const
{
    ULONG status = 0, problem = 0;
    // A status that cannot be read counts as disconnected. Otherwise a node counts as disconnected
    // only if it has a problem whose code is disabled, device-not-there or phantom.
    if (SetupApi()->CM_Get_DevNode_Status(&status, &problem, m_handle, 0) != CR_SUCCESS) return true;
    return (status & DN_HAS_PROBLEM) &&
           (problem == CM_PROB_DISABLED || problem == CM_PROB_DEVICE_NOT_THERE || problem == CM_PROB_PHANTOM);
}

bool CDevNode::IsOnline() const
{
    return HasDeviceId() && !IsDisconnected();
}

bool CDevNode::GetRegistryPropertyString(ULONG property, std::wstring& value) const
{
    std::vector<BYTE> data;
    if (!ReadProperty(m_handle, property, REG_SZ, data)) return false;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
    // The length is bounded by the buffer, so a value without a terminator still gives its full
    // text; an odd trailing byte is dropped.
    value.assign(text, wcsnlen(text, data.size() / sizeof(wchar_t)));
    return true;
}

bool CDevNode::GetRegistryPropertyMultiString(ULONG property, std::vector<std::wstring>& values) const
{
    std::vector<BYTE> data;
    if (!ReadProperty(m_handle, property, REG_MULTI_SZ, data)) return false;
    const wchar_t* p = reinterpret_cast<const wchar_t*>(data.data());
    const size_t count = data.size() / sizeof(wchar_t);
    values.clear();
    size_t pos = 0;
    // Walks the NUL-separated list until an empty string or the end of the buffer, so a\0bc\0\0
    // gives {a, bc}. A failed read leaves the caller's list as it was.
    while (pos < count && p[pos] != L'\0') {
        size_t len = wcsnlen(p + pos, count - pos);
        values.emplace_back(p + pos, len);
        pos += len + 1;
    }
    return true;
}

bool CDevNode::GetRegistryPropertyDword(ULONG property, DWORD& value) const
{
    if (m_handle == 0) return false;
    ULONG type = 0, size = sizeof(DWORD);
    DWORD v = 0;
    // A single call reads into a DWORD, and any other type or size is rejected rather than
    // reinterpreted.
    if (SetupApi()->CM_Get_DevNode_Registry_PropertyW(m_handle, property, &type, &v, &size, 0) != CR_SUCCESS ||
        type != REG_DWORD || size != sizeof(DWORD))
        return false;
    value = v;
    return true;
}

bool CDevNode::GetSetupClass(GUID& guid) const
{
    std::wstring text;
    GUID parsed{};
    if (!GetRegistryPropertyString(CM_DRP_CLASSGUID, text) || !TextToGuid(text, parsed)) return false;
    guid = parsed;
    return true;
}

bool CDevNode::GetDeviceKeyValue(const wchar_t* valueName, std::wstring& value) const
{
    std::wstring id;
    if (!GetInstanceId(id)) return false;
    return CRegUtil::GetValue((kEnumKey + id).c_str(), valueName, value) == S_OK;
}

bool CDevNode::GetDeviceParameter(const wchar_t* valueName, DWORD& value) const
{
    std::wstring id;
    if (!GetInstanceId(id)) return false;
    return CRegUtil::GetValue((kEnumKey + id + L"\\Device Parameters").c_str(), valueName, value) == S_OK;
}

bool CDevNode::GetPortName(std::wstring& port) const
{
    std::wstring id;
    if (!GetInstanceId(id)) return false;
    return CRegUtil::GetValue((kEnumKey + id + L"\\Device Parameters").c_str(), L"PortName", port) == S_OK;
}

bool CDevNode::GetDriverKeyPath(std::wstring& path) const
{
    std::wstring driver, matching;
    if (!GetRegistryPropertyString(CM_DRP_DRIVER, driver)) return false;
    // CM_DRP_DRIVER names the node's subkey under the Class key, which must hold a
    // MatchingDeviceId before the ID lists are compared.
    const std::wstring candidate = kClassKey + driver;
    if (CRegUtil::GetValue(candidate.c_str(), L"MatchingDeviceId", matching) != S_OK) return false;
    // The key belongs to the node only when it was installed for one of its
    // hardware IDs or, failing that, compatible IDs.
    for (ULONG property : {CM_DRP_HARDWAREID, CM_DRP_COMPATIBLEIDS}) {
        std::vector<std::wstring> ids;
        if (!GetRegistryPropertyMultiString(property, ids)) continue;
        for (const auto& id : ids)
            if (EqualsNoCase(id, matching)) {
                path = candidate;
                return true;
            }
    }
    return false;
}

bool CDevNode::GetDriverKeyValue(const wchar_t* valueName, std::wstring& value) const
{
    std::wstring path;
    return GetDriverKeyPath(path) && CRegUtil::GetValue(path.c_str(), valueName, value) == S_OK;
}

bool CDevNode::GetDevicePath(const GUID& interfaceClass, std::wstring& path) const
{
    ZR_LOG_SCOPE_BOOL(L"ZRDeviceManager::CDevNode::GetDevicePath");
    std::wstring id;
    if (!GetInstanceId(id)) return zrLog.SetReturn(false);
    ZRWinApi::ISetupApi* api = SetupApi();
    // Only the first interface of this class on this instance, index 0, is used.
    HDEVINFO set = api->SetupDiGetClassDevsW(&interfaceClass, id.c_str(), nullptr, DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HDEVINFO) return zrLog.SetReturn(false);
    bool ok = false;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    if (api->SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, 0, &data)) {
        DWORD size = 0;
        BOOL first = api->SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        if ((first || ZRWinApi::GetLastError() == ERROR_INSUFFICIENT_BUFFER) && size > 0) {
            // The detail structure sits in 64-bit units for alignment, and the extra unit covers
            // the division rounding down. cbSize must be the fixed structure size, not the buffer
            // size.
            std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);  // aligned
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (api->SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) {
                path = detail->DevicePath;
                ok = true;
            }
        }
    }
    // The list is destroyed on every path once created, and a failure here only logs without
    // changing the answer.
    if (!api->SetupDiDestroyDeviceInfoList(set))
        ZR_LOG(ZRLogging::LOG_ERROR, L"DestroyDeviceInfoList failed with err = %d",
               static_cast<int>(ZRWinApi::GetLastError()));
    return zrLog.SetReturn(ok);
}

bool CDevNode::GetDriveLetter(std::wstring& drive) const
{
    ZR_LOG_SCOPE_BOOL(L"ZRDeviceManager::CDevNode::GetDriveLetter");
    std::wstring path;
    if (GetDevicePath(KnownGuids::InterfaceVolume, path) || GetDevicePath(KnownGuids::InterfaceDisk, path)) {
        if (StartsWithNoCase(path, L"\\\\?\\")) path.erase(0, 4);
        HKEY key = nullptr;
        ZRWinApi::IRegistryApi* reg = DeviceRegistryApi();
        if (reg->RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\MountedDevices", KEY_READ, &key) == ERROR_SUCCESS) {
            bool found = false;
            for (wchar_t letter = L'A'; letter <= L'Z' && !found; ++letter) {
                std::wstring name = std::wstring(L"\\DosDevices\\") + letter + L":";
                DWORD type = 0, size = 0;
                if (reg->RegQueryValueExW(key, name.c_str(), &type, nullptr, &size) != ERROR_SUCCESS ||
                    type != REG_BINARY || size == 0)
                    continue;
                // One extra zeroed wide character ends the binary data with a terminator before it
                // is read as text.
                std::vector<BYTE> data(size + sizeof(wchar_t), 0);
                if (reg->RegQueryValueExW(key, name.c_str(), &type, data.data(), &size) != ERROR_SUCCESS) continue;
                std::wstring text(reinterpret_cast<const wchar_t*>(data.data()));
                if (ContainsNoCase(text, path)) {
                    // Keeps the last two characters of the value name, so \DosDevices\E: gives E:.
                    drive = name.substr(name.size() - 2);
                    found = true;
                }
            }
            reg->RegCloseKey(key);
            if (found) return zrLog.SetReturn(true);
        }
    }
    // Reached when no path, key or letter matched. The search repeats on the first child and ends
    // at a node without one; drive is unchanged if nothing matches.
    CDevNode child;
    return zrLog.SetReturn(GetChild(child) && child.GetDriveLetter(drive));
}

bool CDevNode::GetParent(CDevNode& parent) const
{
    auto cache = GetDevNodeCache();
    DEVINST handle = 0;
    // A zero handle or a missing cache fails without any lookup.
    if (!cache || m_handle == 0 || !cache->GetParent(m_handle, handle)) return false;
    parent = CDevNode(handle);
    return true;
}

bool CDevNode::GetChild(CDevNode& child) const
{
    auto cache = GetDevNodeCache();
    DEVINST handle = 0;
    if (!cache || m_handle == 0 || !cache->GetChild(m_handle, handle)) return false;
    child = CDevNode(handle);
    return true;
}

}  // namespace ZRDeviceManager
