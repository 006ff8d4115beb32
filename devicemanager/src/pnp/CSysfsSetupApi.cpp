#include "pnp/CSysfsSetupApi.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/GuidText.h"

namespace ZRWinApi {
ISetupApi* g_pSetupApi = nullptr;
}  // namespace ZRWinApi

namespace ZRDeviceManager {

namespace {
constexpr DWORD ERROR_INVALID_USER_BUFFER_ = 1784;
constexpr DWORD SPINT_ACTIVE = 1;
}  // namespace

struct CSysfsSetupApi::InfoSet {
    std::vector<DWORD> nodes;
    struct Interface {
        DWORD node;
        GUID interfaceClass;
        std::wstring path;
    };
    std::vector<Interface> interfaces;  // filled as they are enumerated
    bool hasRemoveParams = false;
};

ZRWinApi::ISetupApi* SetupApi()
{
    static CSysfsSetupApi s_api(CDeviceTree::Instance());
    return ZRWinApi::g_pSetupApi ? ZRWinApi::g_pSetupApi : &s_api;
}

CSysfsSetupApi::InfoSet* CSysfsSetupApi::Lookup(HDEVINFO devInfo)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_sets.find(static_cast<InfoSet*>(devInfo));
    return it == m_sets.end() ? nullptr : *it;
}

CONFIGRET CSysfsSetupApi::CM_Locate_DevNodeW(DEVINST* devInst, LPCWSTR deviceId, ULONG flags)
{
    if (!devInst) return CR_INVALID_POINTER;
    *devInst = 0;
    if (!deviceId || !*deviceId) return CR_NO_SUCH_DEVNODE;
    auto node = m_tree.FindNode(deviceId);
    if (!node) {
        m_tree.Rescan();  // a device plugged in since the last listing
        node = m_tree.FindNode(deviceId);
    }
    if (!node) return CR_NO_SUCH_DEVNODE;
    if (!(flags & CM_LOCATE_DEVNODE_PHANTOM) && !m_tree.IsPresent(node->handle)) return CR_NO_SUCH_DEVNODE;
    *devInst = node->handle;
    return CR_SUCCESS;
}

CONFIGRET CSysfsSetupApi::CM_Get_DevNode_Status(ULONG* status, ULONG* problemNumber, DEVINST devInst, ULONG)
{
    if (!status || !problemNumber) return CR_INVALID_POINTER;
    if (!m_tree.GetNode(devInst)) return CR_INVALID_DEVNODE;
    // A phantom node has no status, as on Windows.
    if (!m_tree.IsPresent(devInst)) return CR_NO_SUCH_DEVNODE;
    *status = DN_STARTED;
    *problemNumber = 0;
    return CR_SUCCESS;
}

CONFIGRET CSysfsSetupApi::CM_Get_Device_IDW(DEVINST devInst, LPWSTR buffer, ULONG bufferLength, ULONG)
{
    if (!buffer) return CR_INVALID_POINTER;
    auto node = m_tree.GetNode(devInst);
    if (!node) return CR_INVALID_DEVNODE;
    if (bufferLength < node->instanceId.size()) return CR_BUFFER_SMALL;
    std::memcpy(buffer, node->instanceId.c_str(), node->instanceId.size() * sizeof(wchar_t));
    if (bufferLength > node->instanceId.size()) buffer[node->instanceId.size()] = L'\0';
    return CR_SUCCESS;
}

CONFIGRET CSysfsSetupApi::CM_Get_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, ULONG* regDataType,
                                                            void* buffer, ULONG* length, ULONG)
{
    if (!length) return CR_INVALID_POINTER;
    auto node = m_tree.GetNode(devInst);
    if (!node) return CR_INVALID_DEVNODE;
    DWORD type = REG_SZ;
    std::vector<wchar_t> data;
    auto text = [&data](const std::wstring& t) {
        if (t.empty()) return false;
        data.assign(t.begin(), t.end());
        data.push_back(L'\0');
        return true;
    };
    auto multi = [&data, &type](const std::vector<std::wstring>& list) {
        if (list.empty()) return false;
        type = REG_MULTI_SZ;
        for (const auto& t : list) {
            data.insert(data.end(), t.begin(), t.end());
            data.push_back(L'\0');
        }
        data.push_back(L'\0');
        return true;
    };
    bool found = false;
    DWORD number = 0;
    switch (property) {
    case CM_DRP_DEVICEDESC: found = text(node->deviceDesc); break;
    case CM_DRP_HARDWAREID: found = multi(node->hardwareIds); break;
    case CM_DRP_COMPATIBLEIDS: found = multi(node->compatibleIds); break;
    case CM_DRP_SERVICE: found = text(node->service); break;
    case CM_DRP_CLASS: found = node->hasClass && text(node->className); break;
    case CM_DRP_CLASSGUID: found = node->hasClass && text(GuidToText(node->classGuid)); break;
    case CM_DRP_DRIVER: found = text(node->driverKeyName); break;
    case CM_DRP_MFG: found = text(node->mfg); break;
    case CM_DRP_FRIENDLYNAME: found = text(node->friendlyName); break;
    case CM_DRP_CONFIGFLAGS:
        type = REG_DWORD;
        number = node->configFlags;
        found = true;
        break;
    default: return CR_INVALID_PROPERTY;
    }
    if (!found) return CR_NO_SUCH_VALUE;
    const ULONG needed = type == REG_DWORD ? sizeof(DWORD) : static_cast<ULONG>(data.size() * sizeof(wchar_t));
    if (regDataType) *regDataType = type;
    if (!buffer || *length < needed) {
        *length = needed;
        return CR_BUFFER_SMALL;
    }
    if (type == REG_DWORD)
        std::memcpy(buffer, &number, sizeof(number));
    else
        std::memcpy(buffer, data.data(), needed);
    *length = needed;
    return CR_SUCCESS;
}

HDEVINFO CSysfsSetupApi::SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND, DWORD flags)
{
    if (!classGuid && !(flags & (DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE))) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HDEVINFO;
    }
    m_tree.Rescan();
    auto set = std::make_unique<InfoSet>();
    const std::wstring filter = enumerator ? enumerator : L"";
    for (DWORD handle : m_tree.GetHandles()) {
        auto node = m_tree.GetNode(handle);
        if (!node) continue;
        if ((flags & DIGCF_PRESENT) && !m_tree.IsPresent(handle)) continue;
        if (flags & DIGCF_DEVICEINTERFACE) {
            // The enumerator names one device instance here.
            if (!filter.empty() && !EqualsNoCase(node->instanceId, filter) && !EqualsNoCase(node->enumerator, filter))
                continue;
            bool offers = !classGuid || (flags & DIGCF_ALLCLASSES);
            for (const auto& i : node->interfaces) offers = offers || SameGuid(i.interfaceClass, *classGuid);
            if (!offers) continue;
        } else {
            if (!filter.empty() && !EqualsNoCase(node->enumerator, filter)) continue;
            if (!(flags & DIGCF_ALLCLASSES) && (!node->hasClass || !SameGuid(node->classGuid, *classGuid))) continue;
        }
        set->nodes.push_back(handle);
    }
    return Register(std::move(set));
}

HDEVINFO CSysfsSetupApi::Register(std::unique_ptr<InfoSet> set)
{
    std::lock_guard<std::mutex> lock(m_lock);
    InfoSet* raw = set.release();
    m_sets.insert(raw);
    return raw;
}

BOOL CSysfsSetupApi::SetupDiDestroyDeviceInfoList(HDEVINFO devInfo)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_sets.find(static_cast<InfoSet*>(devInfo));
    if (it == m_sets.end()) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete *it;
    m_sets.erase(it);
    return TRUE;
}

BOOL CSysfsSetupApi::SetupDiEnumDeviceInfo(HDEVINFO devInfo, DWORD memberIndex, PSP_DEVINFO_DATA data)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        ZRWinApi::SetLastError(ERROR_INVALID_USER_BUFFER_);
        return FALSE;
    }
    if (memberIndex >= set->nodes.size()) {
        ZRWinApi::SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    auto node = m_tree.GetNode(set->nodes[memberIndex]);
    data->DevInst = set->nodes[memberIndex];
    data->ClassGuid = node && node->hasClass ? node->classGuid : GUID{};
    data->Reserved = 0;
    return TRUE;
}

BOOL CSysfsSetupApi::SetupDiEnumDeviceInterfaces(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                                 PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!interfaceClassGuid || !interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD seen = 0;
    for (DWORD handle : set->nodes) {
        if (devInfoData && devInfoData->DevInst != handle) continue;
        auto node = m_tree.GetNode(handle);
        if (!node) continue;
        for (const auto& i : node->interfaces) {
            if (!SameGuid(i.interfaceClass, *interfaceClassGuid)) continue;
            if (seen++ != memberIndex) continue;
            std::lock_guard<std::mutex> lock(m_lock);
            set->interfaces.push_back({handle, i.interfaceClass, i.path});
            interfaceData->InterfaceClassGuid = i.interfaceClass;
            interfaceData->Flags = m_tree.IsPresent(handle) ? SPINT_ACTIVE : 0;
            interfaceData->Reserved = set->interfaces.size();  // 1-based entry of the set
            return TRUE;
        }
    }
    ZRWinApi::SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
}

BOOL CSysfsSetupApi::SetupDiGetDeviceInterfaceDetailW(HDEVINFO devInfo, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                                      LPDWORD requiredSize, PSP_DEVINFO_DATA devInfoData)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    InfoSet::Interface entry;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!interfaceData || interfaceData->Reserved == 0 || interfaceData->Reserved > set->interfaces.size()) {
            ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        entry = set->interfaces[interfaceData->Reserved - 1];
    }
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                            (entry.path.size() + 1) * sizeof(wchar_t));
    if (requiredSize) *requiredSize = needed;
    if (!detail || detailSize < needed) {
        ZRWinApi::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        ZRWinApi::SetLastError(ERROR_INVALID_USER_BUFFER_);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, entry.path.c_str(), (entry.path.size() + 1) * sizeof(wchar_t));
    if (devInfoData) {
        devInfoData->DevInst = entry.node;
        auto node = m_tree.GetNode(entry.node);
        devInfoData->ClassGuid = node && node->hasClass ? node->classGuid : GUID{};
    }
    return TRUE;
}

HDEVINFO CSysfsSetupApi::SetupDiCreateDeviceInfoList(const GUID*, HWND)
{
    return Register(std::make_unique<InfoSet>());
}

BOOL CSysfsSetupApi::SetupDiOpenDeviceInfoW(HDEVINFO devInfo, LPCWSTR instanceId, HWND, DWORD,
                                            PSP_DEVINFO_DATA devInfoData)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto node = instanceId ? m_tree.FindNode(instanceId) : std::nullopt;
    if (!node) {
        ZRWinApi::SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    if (devInfoData && devInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        ZRWinApi::SetLastError(ERROR_INVALID_USER_BUFFER_);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        set->nodes.push_back(node->handle);
    }
    if (devInfoData) {
        devInfoData->DevInst = node->handle;
        devInfoData->ClassGuid = node->hasClass ? node->classGuid : GUID{};
    }
    return TRUE;
}

BOOL CSysfsSetupApi::SetupDiSetClassInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA, SP_CLASSINSTALL_HEADER* params,
                                                   DWORD size)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!params || params->cbSize != sizeof(SP_CLASSINSTALL_HEADER) || params->InstallFunction != DIF_REMOVE ||
        size != sizeof(SP_REMOVEDEVICE_PARAMS)) {
        ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    set->hasRemoveParams = true;
    return TRUE;
}

BOOL CSysfsSetupApi::SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData)
{
    if (!Lookup(devInfo)) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (function != DIF_REMOVE || !devInfoData) {
        ZRWinApi::SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!m_tree.RemoveNode(devInfoData->DevInst)) {
        ZRWinApi::SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    return TRUE;
}

BOOL CSysfsSetupApi::SetupDiGetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA, SP_DEVINSTALL_PARAMS_W* params)
{
    if (!Lookup(devInfo)) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!params || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W)) {
        ZRWinApi::SetLastError(ERROR_INVALID_USER_BUFFER_);
        return FALSE;
    }
    // The synthetic tree never needs a restart.
    params->Flags = 0;
    params->FlagsEx = 0;
    return TRUE;
}

}  // namespace ZRDeviceManager
