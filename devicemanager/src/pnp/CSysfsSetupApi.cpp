/*
 * Implements SetupApi and configuration-manager calls over a CDeviceTree built from sysfs, so code
 * written against those calls can list, inspect, create, install and remove device nodes. A device
 * information set is an InfoSet made by Register and handed out as the HDEVINFO itself; each call
 * given a set looks it up in m_sets under m_lock, and SetupDiDestroyDeviceInfoList takes it out
 * and frees it. Interface enumeration records each returned interface in its set and passes its
 * 1-based index in Reserved to SetupDiGetDeviceInterfaceDetailW. Root-enumerated nodes go through
 * create, register, driver selection and DIF_INSTALLDEVICE, which writes the driver key and calls
 * the class installer found by class name.
 */
#include "pnp/CSysfsSetupApi.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelObjects.h"
#include "pnp/ClassInstallers.h"
#include "pnp/GuidText.h"

namespace ZRDeviceManager {

namespace {
constexpr DWORD ERROR_INVALID_USER_BUFFER_ = 1784;
constexpr DWORD SPINT_ACTIVE = 1;
}  // namespace

// `nodes` holds the set's members in the order SetupDiEnumDeviceInfo indexes them; `interfaces`
// grows by one entry on each successful interface enumeration; `installs` holds per-node install
// state, created on first use through operator[].
struct CSysfsSetupApi::InfoSet {
    std::vector<DWORD> nodes;
    struct Interface {
        DWORD node;
        GUID interfaceClass;
        std::wstring path;
    };
    std::vector<Interface> interfaces;  // filled as they are enumerated
    bool hasRemoveParams = false;
    // Elements being installed, by node.
    struct Install {
        // Tells SetupDiDestroyDeviceInfoList which nodes to remove when they were never
        // registered.
        bool created = false;  // made by SetupDiCreateDeviceInfoW in this set
        // Stored by SetupDiSetDeviceInstallParamsW and returned by SetupDiGetDeviceInstallParamsW.
        DWORD flags = 0;
        DWORD flagsEx = 0;
        // Set by SetupDiBuildDriverInfoList when a compatible class installer exists; needed for
        // DIF_SELECTBESTCOMPATDRV.
        bool driverList = false;
        // Set by DIF_SELECTBESTCOMPATDRV; the file, coinstaller, interface and device install
        // steps all need it.
        bool driverSelected = false;
    };
    std::map<DWORD, Install> installs;
};

// A function-local static, built over CDeviceTree::Instance() on the first call (C++ makes that
// initialisation thread-safe) and kept until the program ends.
ZRWinApi::ISetupApi* SysfsSetupApi()
{
    static CSysfsSetupApi s_api(CDeviceTree::Instance());
    return &s_api;
}

// Returns whatever ZRWinApi::g_pSetupApi holds; callers in this library reach the set calls
// through it.
ZRWinApi::ISetupApi* SetupApi()
{
    return ZRWinApi::g_pSetupApi;
}

// Only the search is under the lock; the returned set stays usable until
// SetupDiDestroyDeviceInfoList frees it. Unknown handles give null.
CSysfsSetupApi::InfoSet* CSysfsSetupApi::Lookup(HDEVINFO devInfo)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_sets.find(static_cast<InfoSet*>(devInfo));
    return it == m_sets.end() ? nullptr : *it;
}

// *devInst is zeroed before any later failure. An unknown ID triggers one rescan and a second
// search. Without CM_LOCATE_DEVNODE_PHANTOM a node that is not present counts as missing.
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

// Every present node reports DN_STARTED with problem 0.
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

// bufferLength counts characters. An ID of exactly that length is copied without a zero; a longer
// buffer also gets the zero. For a 10-character ID, 9 gives CR_BUFFER_SMALL, 10 copies without a
// zero, 11 copies with one.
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

// *length is in bytes. A null or short buffer gets the needed size in *length and CR_BUFFER_SMALL,
// with the type already written, so callers can size first and read second. Empty texts and lists
// count as no value.
CONFIGRET CSysfsSetupApi::CM_Get_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, ULONG* regDataType,
                                                            void* buffer, ULONG* length, ULONG)
{
    if (!length) return CR_INVALID_POINTER;
    auto node = m_tree.GetNode(devInst);
    if (!node) return CR_INVALID_DEVNODE;
    DWORD type = REG_SZ;
    std::vector<wchar_t> data;
    // Copies one text and ends it with one zero; an empty text is not stored.
    auto text = [&data](const std::wstring& t) {
        if (t.empty()) return false;
        data.assign(t.begin(), t.end());
        data.push_back(L'\0');
        return true;
    };
    // Each text ends with a zero and the list ends with one more: {"A", "BC"} becomes A\0BC\0\0, 6
    // characters or 12 bytes.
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
    // The class name and GUID exist only for nodes that have a class.
    case CM_DRP_CLASS: found = node->hasClass && text(node->className); break;
    case CM_DRP_CLASSGUID: found = node->hasClass && text(GuidToText(node->classGuid)); break;
    case CM_DRP_DRIVER: found = text(node->driverKeyName); break;
    case CM_DRP_MFG: found = text(node->mfg); break;
    case CM_DRP_FRIENDLYNAME: found = text(node->friendlyName); break;
    // Always present, as a 4-byte REG_DWORD.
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

// Needs a class GUID unless DIGCF_ALLCLASSES or DIGCF_DEVICEINTERFACE is given. Each call rescans,
// so the listing matches sysfs at this moment, and without DIGCF_PRESENT nodes that are not
// present are included.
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
            // When `offers` starts true, || stops before *classGuid is read, so a null class GUID
            // is never dereferenced.
            bool offers = !classGuid || (flags & DIGCF_ALLCLASSES);
            for (const auto& i : node->interfaces) offers = offers || SameGuid(i.interfaceClass, *classGuid);
            if (!offers) continue;
        } else {
            if (!filter.empty() && !EqualsNoCase(node->enumerator, filter)) continue;
            // Without DIGCF_ALLCLASSES only nodes of the given class pass; class-less nodes never
            // do.
            if (!(flags & DIGCF_ALLCLASSES) && (!node->hasClass || !SameGuid(node->classGuid, *classGuid))) continue;
        }
        set->nodes.push_back(handle);
    }
    return Register(std::move(set));
}

// Ownership moves into m_sets, and the raw pointer is the handle; only
// SetupDiDestroyDeviceInfoList frees it.
HDEVINFO CSysfsSetupApi::Register(std::unique_ptr<InfoSet> set)
{
    std::lock_guard<std::mutex> lock(m_lock);
    InfoSet* raw = set.release();
    m_sets.insert(raw);
    return raw;
}

// The set is taken back under the lock and freed when `set` leaves scope. An unknown or already
// destroyed handle gives ERROR_INVALID_HANDLE. Nodes this set created stay if they were
// registered; otherwise they are removed from the tree.
BOOL CSysfsSetupApi::SetupDiDestroyDeviceInfoList(HDEVINFO devInfo)
{
    std::unique_ptr<InfoSet> set;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_sets.find(static_cast<InfoSet*>(devInfo));
        if (it == m_sets.end()) {
            ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        set.reset(*it);
        m_sets.erase(it);
    }
    // An element created here and never registered goes with its set.
    for (const auto& [node, install] : set->installs) {
        auto found = m_tree.GetNode(node);
        if (install.created && found && found->root && !found->registered) m_tree.RemoveNode(node);
    }
    return TRUE;
}

// cbSize must match exactly. An index past the end gives ERROR_NO_MORE_ITEMS, which is how
// callers' loops end. A node that has left the tree since the listing is still returned, with an
// all-zero class GUID.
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

// memberIndex counts interfaces of the asked class across the set's nodes in order, or across one
// node when devInfoData is given. Each success appends a record, even for an interface enumerated
// before, and stores the new 1-based count in Reserved: the first success in a set gives 1.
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

// Follows the two-call pattern: a null or short buffer gets the needed byte count and
// ERROR_INSUFFICIENT_BUFFER. Detail's cbSize is checked only after that, so a size query with no
// buffer works.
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
        // Reserved must name an entry recorded by SetupDiEnumDeviceInterfaces for this set; the
        // entry is copied under the lock because the vector can grow meanwhile.
        if (!interfaceData || interfaceData->Reserved == 0 || interfaceData->Reserved > set->interfaces.size()) {
            ZRWinApi::SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        entry = set->interfaces[interfaceData->Reserved - 1];
    }
    // The byte offset of DevicePath plus the path and its zero: a 20-character path needs the
    // offset plus 42 bytes.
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

// Class and window are ignored; the new set is empty.
HDEVINFO CSysfsSetupApi::SetupDiCreateDeviceInfoList(const GUID*, HWND)
{
    return Register(std::make_unique<InfoSet>());
}

// The node is found by instance ID with no presence check, so nodes not present can be opened too.
// It is appended to the set even if already there. A null ID gives ERROR_NO_SUCH_DEVINST.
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

// Accepts only DIF_REMOVE headers whose size is that of SP_REMOVEDEVICE_PARAMS; anything else
// gives ERROR_INVALID_PARAMETER.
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

// Functions other than DIF_REMOVE go to CallInstaller. Removal needs devInfoData. A registered
// root node first goes through its class installer's Remove, and a failure there keeps the node. A
// node already gone gives ERROR_NO_SUCH_DEVINST, which RemoveDevNode treats as success.
BOOL CSysfsSetupApi::SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData)
{
    if (!Lookup(devInfo)) {
        ZRWinApi::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (function != DIF_REMOVE) return CallInstaller(function, static_cast<InfoSet*>(devInfo), devInfoData);
    if (!devInfoData) {
        ZRWinApi::SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    auto node = m_tree.GetNode(devInfoData->DevInst);
    if (node && node->root && node->registered) {
        const DWORD error = RemoveRootDevice(*node);
        if (error != ERROR_SUCCESS) {
            ZRWinApi::SetLastError(error);
            return FALSE;
        }
    }
    if (!m_tree.RemoveNode(devInfoData->DevInst)) {
        ZRWinApi::SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    return TRUE;
}

// Flags and FlagsEx are those stored for the node by SetupDiSetDeviceInstallParamsW, else zero; no
// other field of params is written.
BOOL CSysfsSetupApi::SetupDiGetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                                    SP_DEVINSTALL_PARAMS_W* params)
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
    std::lock_guard<std::mutex> lock(m_lock);
    InfoSet* set = static_cast<InfoSet*>(devInfo);
    auto it = devInfoData ? set->installs.find(devInfoData->DevInst) : set->installs.end();
    params->Flags = it != set->installs.end() ? it->second.flags : 0;
    params->FlagsEx = it != set->installs.end() ? it->second.flagsEx : 0;
    return TRUE;
}

}  // namespace ZRDeviceManager

// ---- root-enumerated nodes ---------------------------------------------------

namespace ZRDeviceManager {

namespace {

// Sets the thread's last error and returns FALSE; the HKEY-returning call pairs it with the comma
// operator.
BOOL Fail(DWORD error)
{
    ZRWinApi::SetLastError(error);
    return FALSE;
}

// The byte size includes the zero: "abc" is written as 8 bytes.
bool SetStoreText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    return ZRWinApi::g_pRegistryApi->SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

}  // namespace

// Only the DICD_GENERATE_ID form is accepted. With a class GUID other than GUID{}, the class name
// comes from it; otherwise the name is taken as the class and its GUID looked up by name. An empty
// class name falls back to the device name. The new node is marked created, so destroying the set
// removes it unless it was registered.
BOOL CSysfsSetupApi::SetupDiCreateDeviceInfoW(HDEVINFO devInfo, LPCWSTR deviceName, const GUID* classGuid,
                                              LPCWSTR description, HWND, DWORD flags, PSP_DEVINFO_DATA devInfoData)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (!deviceName || !(flags & DICD_GENERATE_ID)) return Fail(ERROR_INVALID_PARAMETER);
    if (devInfoData && devInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER_);
    // Without a class GUID the name is the class (as "Printer" for queues).
    GUID setupClass{};
    const bool hasClass = classGuid && !SameGuid(*classGuid, GUID{});
    if (hasClass) setupClass = *classGuid;
    const std::wstring className = hasClass ? SetupClassName(setupClass) : std::wstring(deviceName);
    const bool known = hasClass || SetupClassByName(className, setupClass);
    const DWORD handle = m_tree.CreateRootNode(deviceName, known ? &setupClass : nullptr,
                                               className.empty() ? std::wstring(deviceName) : className,
                                               description ? description : L"");
    if (!handle) return Fail(ERROR_INVALID_DEVINST_NAME);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        set->nodes.push_back(handle);
        set->installs[handle].created = true;
    }
    if (devInfoData) {
        devInfoData->DevInst = handle;
        devInfoData->ClassGuid = known ? setupClass : GUID{};
        devInfoData->Reserved = 0;
    }
    return TRUE;
}

// `length` is in bytes and must be whole characters. Only nodes UpdateRootNode accepts change;
// otherwise the answer is CR_ACCESS_DENIED.
CONFIGRET CSysfsSetupApi::CM_Set_DevNode_Registry_PropertyW(DEVINST devInst, ULONG property, const void* buffer,
                                                            ULONG length, ULONG)
{
    if (!m_tree.GetNode(devInst)) return CR_INVALID_DEVNODE;
    if (length % sizeof(wchar_t) != 0 || (length && !buffer)) return CR_INVALID_POINTER;
    const auto* chars = static_cast<const wchar_t*>(buffer);
    const size_t count = length / sizeof(wchar_t);
    std::vector<std::wstring> texts;
    std::wstring text;
    if (property == CM_DRP_HARDWAREID || property == CM_DRP_COMPATIBLEIDS) {
        // A multi-string: texts, each ended by a zero, and a final zero.
        if (count < 2 || chars[count - 1] != L'\0' || chars[count - 2] != L'\0') return CR_INVALID_POINTER;
        for (size_t i = 0; i + 1 < count && chars[i];) {
            texts.emplace_back(chars + i);
            i += texts.back().size() + 1;
        }
    } else if (property == CM_DRP_DEVICEDESC || property == CM_DRP_FRIENDLYNAME || property == CM_DRP_MFG) {
        if (count == 0 || chars[count - 1] != L'\0') return CR_INVALID_POINTER;
        text = chars;
    } else {
        return CR_INVALID_PROPERTY;
    }
    const bool ok = m_tree.UpdateRootNode(devInst, [&](DeviceTreeNode& node) {
        switch (property) {
        case CM_DRP_HARDWAREID: node.hardwareIds = texts; break;
        case CM_DRP_COMPATIBLEIDS: node.compatibleIds = texts; break;
        case CM_DRP_DEVICEDESC: node.deviceDesc = text; break;
        case CM_DRP_FRIENDLYNAME: node.friendlyName = text; break;
        // Only CM_DRP_MFG reaches the default, since other properties were rejected above.
        default: node.mfg = text; break;
        }
    });
    return ok ? CR_SUCCESS : CR_ACCESS_DENIED;
}

// Needs devInfoData; the install entry is created if missing.
BOOL CSysfsSetupApi::SetupDiSetDeviceInstallParamsW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData,
                                                    const SP_DEVINSTALL_PARAMS_W* params)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (!params || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W) || !devInfoData)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(m_lock);
    auto& install = set->installs[devInfoData->DevInst];
    install.flags = params->Flags;
    install.flagsEx = params->FlagsEx;
    return TRUE;
}

// Only SPDIT_COMPATDRIVER is accepted. Lacking a class installer or hardware IDs still succeeds
// but leaves no list, so DIF_SELECTBESTCOMPATDRV later fails with ERROR_NO_COMPAT_DRIVERS.
BOOL CSysfsSetupApi::SetupDiBuildDriverInfoList(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD driverType)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (!devInfoData || driverType != SPDIT_COMPATDRIVER) return Fail(ERROR_INVALID_PARAMETER);
    auto node = m_tree.GetNode(devInfoData->DevInst);
    if (!node) return Fail(ERROR_NO_SUCH_DEVINST);
    // Our class installers are the drivers: a node with hardware IDs of a
    // class that has one gets it as its only compatible driver.
    const bool compatible = !node->hardwareIds.empty() && FindClassInstaller(node->className) != nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    set->installs[devInfoData->DevInst].driverList = compatible;
    return TRUE;
}

// Clears both list and selection for one node, or for every node of the set when devInfoData is
// null.
BOOL CSysfsSetupApi::SetupDiDestroyDriverInfoList(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD)
{
    InfoSet* set = Lookup(devInfo);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [node, install] : set->installs)
        if (!devInfoData || node == devInfoData->DevInst) install.driverList = install.driverSelected = false;
    return TRUE;
}

// DIREG_DEV opens the node's hardware key plus "\Device Parameters" and DIREG_DRV its driver key.
// Nodes without such a path get ERROR_ACCESS_DENIED. Failures return INVALID_HANDLE_VALUE as an
// HKEY; the caller owns a returned key.
HKEY CSysfsSetupApi::SetupDiCreateDevRegKeyW(HDEVINFO devInfo, PSP_DEVINFO_DATA devInfoData, DWORD scope, DWORD,
                                             DWORD keyType)
{
    const HKEY invalid = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    if (!Lookup(devInfo)) return Fail(ERROR_INVALID_HANDLE), invalid;
    if (!devInfoData || scope != DICS_FLAG_GLOBAL || (keyType != DIREG_DEV && keyType != DIREG_DRV))
        return Fail(ERROR_INVALID_PARAMETER), invalid;
    // Only root nodes have keys in the store; the others are views of sysfs.
    const std::wstring path = keyType == DIREG_DEV
                                  ? (m_tree.RootHardwareKeyPath(devInfoData->DevInst).empty()
                                         ? std::wstring()
                                         : m_tree.RootHardwareKeyPath(devInfoData->DevInst) + L"\\Device Parameters")
                                  : m_tree.RootDriverKeyPath(devInfoData->DevInst);
    if (path.empty()) return Fail(ERROR_ACCESS_DENIED), invalid;
    HKEY key = nullptr;
    const LONG error = ZRWinApi::g_pRegistryApi->RegCreateKeyExW(
        HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr);
    if (error != ERROR_SUCCESS) return Fail(static_cast<DWORD>(error)), invalid;
    return key;
}

// The node's install state is copied under the lock, so the steps below read a snapshot and take
// the lock again only to write. The expected order is register, select driver, then the install
// steps.
BOOL CSysfsSetupApi::CallInstaller(DI_FUNCTION function, InfoSet* set, PSP_DEVINFO_DATA devInfoData)
{
    if (!devInfoData) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD handle = devInfoData->DevInst;
    auto node = m_tree.GetNode(handle);
    if (!node) return Fail(ERROR_NO_SUCH_DEVINST);
    InfoSet::Install install;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        install = set->installs[handle];
    }
    switch (function) {
    case DIF_REGISTERDEVICE:
        if (!node->root || node->registered) return Fail(ERROR_DEVINST_ALREADY_EXISTS);
        return m_tree.RegisterRootNode(handle) ? TRUE : Fail(ERROR_ACCESS_DENIED);
    case DIF_SELECTBESTCOMPATDRV:
        if (!install.driverList) return Fail(ERROR_NO_COMPAT_DRIVERS);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            set->installs[handle].driverSelected = true;
        }
        return TRUE;
    // Reports ERROR_DI_DO_DEFAULT rather than success, telling the caller to carry on with default
    // handling.
    case DIF_ALLOW_INSTALL: return Fail(ERROR_DI_DO_DEFAULT);
    case DIF_INSTALLDEVICEFILES:
    case DIF_REGISTER_COINSTALLERS:
    case DIF_INSTALLINTERFACES: return install.driverSelected ? TRUE : Fail(ERROR_NO_DRIVER_SELECTED);
    case DIF_INSTALLDEVICE: break;
    default: return Fail(ERROR_NOT_SUPPORTED);
    }
    // DIF_INSTALLDEVICE needs a selected driver, a registered root node and a class installer for
    // its class name.
    if (!install.driverSelected) return Fail(ERROR_NO_DRIVER_SELECTED);
    if (!node->root || !node->registered) return Fail(ERROR_NO_SUCH_DEVINST);
    IClassInstaller* installer = FindClassInstaller(node->className);
    if (!installer) return Fail(ERROR_NO_COMPAT_DRIVERS);
    // The driver key the class installer fills, then the installer itself.
    const std::wstring driverPath = m_tree.RootDriverKeyPath(handle);
    HKEY key = nullptr;
    if (driverPath.empty() ||
        ZRWinApi::g_pRegistryApi->RegCreateKeyExW(HKEY_LOCAL_MACHINE, driverPath.c_str(), REG_OPTION_NON_VOLATILE,
                                                  KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS)
        return Fail(ERROR_ACCESS_DENIED);
    // Writes the description and the first hardware ID, upper-cased, into the driver key.
    const bool written = SetStoreText(key, L"DriverDesc", node->deviceDesc) &&
                         SetStoreText(key, L"MatchingDeviceId", ToUpper(node->hardwareIds.front()));
    ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    if (!written) return Fail(ERROR_ACCESS_DENIED);
    // A node with no friendly name takes its description as one.
    m_tree.UpdateRootNode(handle, [](DeviceTreeNode& n) {
        if (n.friendlyName.empty()) n.friendlyName = n.deviceDesc;
    });
    // Rescans so the node read next carries the new driver key data; a node gone after the rescan
    // gives ERROR_NO_SUCH_DEVINST.
    m_tree.Rescan();
    auto installed = m_tree.GetNode(handle);
    const DWORD error = installed ? installer->Install(*installed) : ERROR_NO_SUCH_DEVINST;
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

// A class without an installer has nothing to undo, so removal carries on with ERROR_SUCCESS.
DWORD CSysfsSetupApi::RemoveRootDevice(const DeviceTreeNode& node)
{
    IClassInstaller* installer = FindClassInstaller(node.className);
    return installer ? installer->Remove(node) : ERROR_SUCCESS;
}

}  // namespace ZRDeviceManager
