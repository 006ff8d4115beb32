// Root-enumerated device nodes of the device tree, kept in the registry store.
#include <cstring>
#include <cwctype>
#include <vector>

#include "platform/winapi/IRegistryApi.h"
#include "pnp/DeviceTree.h"
#include "pnp/GuidText.h"

namespace ZRDeviceManager {
namespace {

// Paths are relative to HKEY_LOCAL_MACHINE, where CStoreKey opens them. A root node's hardware key
// is kEnumRoot\<NAME>\<NNNN> and its driver key is kClassRoot\<driverKeyName>.
const std::wstring kEnumRoot = L"System\\CurrentControlSet\\Enum\\ROOT";
const std::wstring kClassRoot = L"System\\CurrentControlSet\\Control\\Class";
const std::wstring kDeviceParameters = L"Device Parameters";

// One key of the registry store, closed when it goes.
class CStoreKey {
public:
    // Creates the key with KEY_ALL_ACCESS or opens it with KEY_READ. If no registry API is set or
    // the call fails, m_ok stays false, and every other member then does nothing and answers empty
    // lists, empty values or false.
    CStoreKey(const std::wstring& path, bool create)
    {
        ZRWinApi::IRegistryApi* reg = ZRWinApi::g_pRegistryApi;
        if (!reg) return;
        m_ok = create ? reg->RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_NON_VOLATILE,
                                             KEY_ALL_ACCESS, &m_key, nullptr) == ERROR_SUCCESS
                      : reg->RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &m_key) == ERROR_SUCCESS;
    }
    // Closes only a key that was opened; copying is deleted below so each handle is closed exactly
    // once.
    ~CStoreKey()
    {
        if (m_ok) ZRWinApi::g_pRegistryApi->RegCloseKey(m_key);
    }
    CStoreKey(const CStoreKey&) = delete;
    CStoreKey& operator=(const CStoreKey&) = delete;

    bool Ok() const { return m_ok; }

    // Enumerates indices from zero until RegEnumKeyExW fails, so the end of the list and an error
    // at any index both end it; length comes back as the name's length in characters.
    std::vector<std::wstring> SubKeys() const
    {
        std::vector<std::wstring> names;
        for (DWORD i = 0; m_ok; ++i) {
            wchar_t name[256];
            DWORD length = 256;
            if (ZRWinApi::g_pRegistryApi->RegEnumKeyExW(m_key, i, name, &length) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        return names;
    }

    // Every REG_SZ, REG_MULTI_SZ and REG_DWORD value, names in upper case.
    DeviceTreeValues Values() const
    {
        DeviceTreeValues values;
        for (DWORD i = 0; m_ok; ++i) {
            wchar_t name[256];
            DWORD nameLength = 256, type = 0, size = 0;
            if (ZRWinApi::g_pRegistryApi->RegEnumValueW(m_key, i, name, &nameLength, &type, nullptr, &size) !=
                ERROR_SUCCESS)
                break;
            // Two extra zeroed wide characters keep REG_SZ and REG_MULTI_SZ data terminated even
            // when the stored data lacks its closing nulls.
            std::vector<BYTE> data(size + sizeof(wchar_t) * 2, 0);
            // The first call overwrote nameLength with the name's length, so it is reset to the
            // buffer size before the second call.
            nameLength = 256;
            if (ZRWinApi::g_pRegistryApi->RegEnumValueW(m_key, i, name, &nameLength, &type, data.data(), &size) !=
                ERROR_SUCCESS)
                break;
            DeviceTreeValue v;
            v.type = type;
            // A REG_DWORD shorter than four bytes matches none of the branches and is skipped, as
            // is every other value type.
            if (type == REG_DWORD && size >= sizeof(DWORD)) {
                std::memcpy(&v.number, data.data(), sizeof(DWORD));
            } else if (type == REG_SZ) {
                v.text = reinterpret_cast<const wchar_t*>(data.data());
            } else if (type == REG_MULTI_SZ) {
                const auto* p = reinterpret_cast<const wchar_t*>(data.data());
                // end counts whole characters, and the loop stops at the empty string that closes
                // the list or at end. Example: "a\0bc\0\0" is 12 bytes, so end is p+6 and texts
                // become "a" and "bc".
                const auto* end = p + size / sizeof(wchar_t);
                while (p < end && *p) {
                    v.texts.emplace_back(p);
                    p += v.texts.back().size() + 1;
                }
            } else {
                continue;
            }
            // Upper-case names let LoadRootNodesLocked look values up as "HARDWAREID" and the
            // like; of two names differing only in case, the later one is kept.
            values[ToUpper(std::wstring(name, nameLength))] = v;
        }
        return values;
    }

    // Size counts the terminating null, so "ab" is written as 6 bytes.
    bool SetText(const wchar_t* name, const std::wstring& text)
    {
        return Set(name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // Each string gets its own null plus one closing null; an empty list is written as a single
    // null of 2 bytes.
    bool SetTexts(const wchar_t* name, const std::vector<std::wstring>& texts)
    {
        std::wstring data;
        for (const auto& t : texts) data += t + L'\0';
        data += L'\0';
        return Set(name, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }
    bool SetNumber(const wchar_t* name, DWORD number)
    {
        return Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    }

private:
    bool Set(const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
    {
        return m_ok && ZRWinApi::g_pRegistryApi->SetValue(m_key, name, type, data, size) == ERROR_SUCCESS;
    }

    HKEY m_key = nullptr;
    bool m_ok = false;
};

// Empty when the value is missing or is not REG_SZ, so a REG_MULTI_SZ "Class" reads as empty.
std::wstring Text(const DeviceTreeValues& values, const wchar_t* name)
{
    auto it = values.find(name);
    return it != values.end() && it->second.type == REG_SZ ? it->second.text : std::wstring();
}

// Deletes a key of the store with its sub-keys.
void DeleteStoreKey(const std::wstring& path)
{
    {
        // The inner scope closes this key before RegDeleteKeyW runs. Children are removed first,
        // depth first, so the key is empty when it is deleted; a key that cannot be opened is left
        // alone.
        CStoreKey key(path, false);
        if (!key.Ok()) return;
        for (const auto& sub : key.SubKeys()) DeleteStoreKey(path + L"\\" + sub);
    }
    ZRWinApi::g_pRegistryApi->RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

bool IsNodeName(const std::wstring& name)
{
    // Accepts 1 to 64 characters of ASCII letters, digits and underscore. The c < 0x80 test comes
    // first so iswalnum cannot admit non-ASCII letters, and no backslash reaches the registry path
    // built from the name.
    if (name.empty() || name.size() > 64) return false;
    for (wchar_t c : name)
        if (!(c < 0x80 && (std::iswalnum(static_cast<wint_t>(c)) || c == L'_'))) return false;
    return true;
}

std::wstring Number(DWORD n)
{
    wchar_t buf[16];
    // At least four digits, zero-padded: 7 gives "0007", 12345 gives "12345".
    std::swprintf(buf, 16, L"%04u", n);
    return buf;
}

// Hardware-key values that the node's fields hold themselves.
const wchar_t* const kFieldValues[] = {L"HARDWAREID",   L"COMPATIBLEIDS", L"CLASS",   L"CLASSGUID", L"DEVICEDESC",
                                       L"FRIENDLYNAME", L"MFG",           L"SERVICE", L"DRIVER",    L"CONFIGFLAGS"};

}  // namespace

// Builds a node, marked root, registered and present, for each ROOT\<name>\<number> key and hands
// it to Merge. The numbered key's values fill the fields, and its Device Parameters sub-key and
// its class driver key fill their maps.
void CDeviceTree::LoadRootNodesLocked()
{
    std::vector<std::wstring> seen;
    CStoreKey root(kEnumRoot, false);
    for (const auto& name : root.SubKeys()) {
        CStoreKey group(kEnumRoot + L"\\" + name, false);
        for (const auto& number : group.SubKeys()) {
            const std::wstring path = kEnumRoot + L"\\" + name + L"\\" + number;
            const DeviceTreeValues values = CStoreKey(path, false).Values();
            DeviceTreeNode node;
            node.root = node.registered = node.present = true;
            node.instanceId = L"ROOT\\" + ToUpper(name) + L"\\" + number;
            node.enumerator = L"ROOT";
            auto ids = values.find(L"HARDWAREID");
            if (ids != values.end()) node.hardwareIds = ids->second.texts;
            auto compatible = values.find(L"COMPATIBLEIDS");
            if (compatible != values.end()) node.compatibleIds = compatible->second.texts;
            node.className = Text(values, L"CLASS");
            // hasClass takes TextToGuid's answer for the CLASSGUID text, which is empty when the
            // value is missing.
            node.hasClass = TextToGuid(Text(values, L"CLASSGUID"), node.classGuid);
            node.deviceDesc = Text(values, L"DEVICEDESC");
            node.friendlyName = Text(values, L"FRIENDLYNAME");
            node.mfg = Text(values, L"MFG");
            node.service = Text(values, L"SERVICE");
            node.driverKeyName = Text(values, L"DRIVER");
            auto flags = values.find(L"CONFIGFLAGS");
            if (flags != values.end()) node.configFlags = flags->second.number;
            // Values not named in kFieldValues go to hardwareKey under their upper-case names, and
            // StoreRootNodeLocked writes them back.
            for (const auto& [key, value] : values) {
                bool field = false;
                for (const wchar_t* f : kFieldValues) field = field || key == f;
                if (!field) node.hardwareKey[key] = value;
            }
            // A missing sub-key gives an empty map, since a key that fails to open has no values.
            node.deviceParameters = CStoreKey(path + L"\\" + kDeviceParameters, false).Values();
            if (!node.driverKeyName.empty())
                node.driverKey = CStoreKey(kClassRoot + L"\\" + node.driverKeyName, false).Values();
            seen.push_back(ToUpper(node.instanceId));
            Merge(std::move(node));
        }
    }
    // Registered nodes that another process has removed since.
    for (auto& node : m_nodes) {
        // Root nodes not yet registered are skipped, since they have no stored key to be found.
        if (!node || !node->root || !node->registered) continue;
        bool found = false;
        for (const auto& id : seen) found = found || id == ToUpper(node->instanceId);
        if (!found) {
            m_byId.erase(ToUpper(node->instanceId));
            // The slot is reset rather than erased, so the handles of later nodes, which are slot
            // indices plus one, stay valid.
            node.reset();
        }
    }
}

DeviceTreeNode* CDeviceTree::RootNodeLocked(DWORD handle)
{
    // Handles are slot index plus one, so 0 is never valid. Answers null for an out-of-range
    // handle, an emptied slot or a node that is not root.
    if (handle == 0 || handle > m_nodes.size() || !m_nodes[handle - 1] || !m_nodes[handle - 1]->root) return nullptr;
    return m_nodes[handle - 1].get();
}

bool CDeviceTree::DriverKeyUsedLocked(const std::wstring& driverKeyName) const
{
    for (const auto& node : m_nodes)
        if (node && EqualsNoCase(node->driverKeyName, driverKeyName)) return true;
    return false;
}

DWORD CDeviceTree::CreateRootNode(const std::wstring& name, const GUID* classGuid, const std::wstring& className,
                                  const std::wstring& description)
{
    // Invalid names are rejected before locking and answer 0, which RootNodeLocked never accepts
    // as a handle.
    if (!IsNodeName(name)) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    const std::wstring group = L"ROOT\\" + ToUpper(name) + L"\\";
    CStoreKey stored(kEnumRoot + L"\\" + ToUpper(name), false);
    const std::vector<std::wstring> storedNumbers = stored.SubKeys();
    DWORD n = 0;
    // Picks the lowest number used neither by a node in m_byId nor by a stored sub-key. Example:
    // 0000 and 0001 stored and ROOT\X\0002 in memory gives 0003.
    for (;; ++n) {
        bool used = m_byId.count(ToUpper(group + Number(n))) != 0;
        // Stored names are compared exactly against the four-digit form, so a stored "3" does not
        // block 0003.
        for (const auto& s : storedNumbers) used = used || s == Number(n);
        if (!used) break;
    }
    // The node lives only in memory and stays unregistered until RegisterRootNode writes it.
    DeviceTreeNode node;
    node.root = true;
    node.instanceId = group + Number(n);
    node.enumerator = L"ROOT";
    node.className = className;
    node.hasClass = classGuid != nullptr;
    if (classGuid) node.classGuid = *classGuid;
    node.deviceDesc = description;
    return Merge(std::move(node));
}

bool CDeviceTree::StoreRootNodeLocked(const DeviceTreeNode& node)
{
    CStoreKey key(L"System\\CurrentControlSet\\Enum\\" + node.instanceId, true);
    if (!key.Ok()) return false;
    // HardwareID and ConfigFlags are always written, the other texts only when non-empty. The &&
    // chain stops all further writes after the first failure and leaves a partly written key for
    // the caller to remove.
    bool ok = key.SetTexts(L"HardwareID", node.hardwareIds) && key.SetNumber(L"ConfigFlags", node.configFlags);
    if (!node.compatibleIds.empty()) ok = ok && key.SetTexts(L"CompatibleIDs", node.compatibleIds);
    if (node.hasClass) ok = ok && key.SetText(L"ClassGUID", ToUpper(GuidToText(node.classGuid)));
    const std::pair<const wchar_t*, const std::wstring*> texts[] = {
        {L"Class", &node.className}, {L"DeviceDesc", &node.deviceDesc}, {L"FriendlyName", &node.friendlyName},
        {L"Mfg", &node.mfg},         {L"Service", &node.service},       {L"Driver", &node.driverKeyName}};
    for (const auto& [name, text] : texts)
        if (!text->empty()) ok = ok && key.SetText(name, *text);
    for (const auto& [name, value] : node.hardwareKey) {
        if (value.type == REG_SZ) ok = ok && key.SetText(name.c_str(), value.text);
        if (value.type == REG_MULTI_SZ) ok = ok && key.SetTexts(name.c_str(), value.texts);
        if (value.type == REG_DWORD) ok = ok && key.SetNumber(name.c_str(), value.number);
    }
    return ok;
}

bool CDeviceTree::RegisterRootNode(DWORD handle)
{
    std::lock_guard<std::mutex> lock(m_lock);
    DeviceTreeNode* node = RootNodeLocked(handle);
    if (!node || node->registered) return false;
    // A failed store deletes the whole hardware key, so no partial node is left for
    // LoadRootNodesLocked to read; registered is set only after success.
    if (!StoreRootNodeLocked(*node)) {
        DeleteStoreKey(L"System\\CurrentControlSet\\Enum\\" + node->instanceId);
        return false;
    }
    node->registered = true;
    return true;
}

std::wstring CDeviceTree::RootHardwareKeyPath(DWORD handle) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (handle == 0 || handle > m_nodes.size() || !m_nodes[handle - 1]) return {};
    const DeviceTreeNode& node = *m_nodes[handle - 1];
    // Empty for a node that is not root or not yet registered; otherwise the path of the hardware
    // key that StoreRootNodeLocked writes.
    return node.root && node.registered ? L"System\\CurrentControlSet\\Enum\\" + node.instanceId : std::wstring();
}

std::wstring CDeviceTree::RootDriverKeyPath(DWORD handle)
{
    std::lock_guard<std::mutex> lock(m_lock);
    DeviceTreeNode* node = RootNodeLocked(handle);
    if (!node || !node->registered || !node->hasClass) return {};
    // A driver key is assigned once, on first request; later calls return the stored name.
    if (node->driverKeyName.empty()) {
        const std::wstring classKey = GuidToText(node->classGuid);
        const std::vector<std::wstring> stored = CStoreKey(kClassRoot + L"\\" + classKey, false).SubKeys();
        // Picks the lowest number under the class key that no node's driverKeyName uses and that
        // is not stored. Example: 0000 and 0001 stored gives <guid>\0002.
        for (DWORD n = 0;; ++n) {
            const std::wstring name = classKey + L"\\" + Number(n);
            bool used = DriverKeyUsedLocked(name);
            for (const auto& s : stored) used = used || s == Number(n);
            if (used) continue;
            node->driverKeyName = name;
            // The class key is created first, then the hardware key is rewritten so its Driver
            // value records the name. On failure the name is cleared, so the next call tries
            // again.
            if (!CStoreKey(kClassRoot + L"\\" + name, true).Ok() || !StoreRootNodeLocked(*node)) {
                node->driverKeyName.clear();
                return {};
            }
            break;
        }
    }
    return kClassRoot + L"\\" + node->driverKeyName;
}

void CDeviceTree::ForgetLocked(DWORD handle)
{
    // Expects a handle to a live slot, since it dereferences without checks. A registered root
    // node loses its driver key and then its hardware key in the store.
    DeviceTreeNode& node = *m_nodes[handle - 1];
    if (node.root && node.registered) {
        if (!node.driverKeyName.empty()) DeleteStoreKey(kClassRoot + L"\\" + node.driverKeyName);
        DeleteStoreKey(L"System\\CurrentControlSet\\Enum\\" + node.instanceId);
    }
    m_byId.erase(ToUpper(node.instanceId));
    m_nodes[handle - 1].reset();
}

}  // namespace ZRDeviceManager
