// The registry facade over the .reg file store (see CRegistryApi.h).
#include "platform/winapi/CRegistryApi.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "winapi/registry/CRegistryHive.h"
#include "winapi/registry/RegFileFormat.h"

namespace ZRWinApi {

using Registry::CRegistryHive;
using Registry::KeyPath;
using Registry::RegKey;
using Registry::RegValue;

namespace {

constexpr wchar_t kUserRoot[] = L"HKEY_CURRENT_USER";
constexpr wchar_t kMachineRoot[] = L"HKEY_LOCAL_MACHINE";

// An open key: its hive and its path below the root.
struct KeyRef {
    std::shared_ptr<CRegistryHive> hive;
    KeyPath path;
};

// A null pointer becomes an empty view, so a null subkey or value name is handled exactly like an
// empty one.
std::wstring_view ViewOf(LPCWSTR text)
{
    return text ? std::wstring_view(text) : std::wstring_view();
}

// Sizes above the DWORD range are clamped rather than wrapped: 5,000,000,000 reports 4294967295,
// not 705,032,704.
DWORD LengthOf(size_t n)
{
    return static_cast<DWORD>(std::min<size_t>(n, 0xFFFFFFFFu));
}

// Copies value data by the RegQueryValueExW rules: a null buffer asks for
// the size; a short buffer gets ERROR_MORE_DATA and the size needed.
LONG CopyData(const RegValue& value, LPDWORD type, BYTE* data, LPDWORD dataSize)
{
    // A buffer without a size pointer has no known capacity, so it is refused before anything is
    // written.
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    if (type) *type = value.type;
    // With no size pointer only the type was asked for, and the data is neither sized nor copied.
    if (!dataSize) return ERROR_SUCCESS;
    const DWORD needed = LengthOf(value.data.size());
    // For a 10-byte value and *dataSize of 8, *dataSize becomes 10, ERROR_MORE_DATA is returned
    // and the buffer is left untouched.
    if (data && *dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    // A null buffer with a size pointer falls through to here and is a size query: *dataSize gets
    // the needed size with ERROR_SUCCESS.
    if (data && needed) std::memcpy(data, value.data.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// Copies a name into a character buffer of *length characters (with NUL).
LONG CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD length)
{
    if (!buffer || !length) return ERROR_INVALID_PARAMETER;
    // The incoming length counts the NUL, so "Run" needs 4. On success *length becomes 3, without
    // the NUL. On ERROR_MORE_DATA *length is left as it was.
    if (*length < name.size() + 1) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = L'\0';
    *length = LengthOf(name.size());
    return ERROR_SUCCESS;
}

void AppendPath(KeyPath& path, LPCWSTR subKey)
{
    // The parts of subKey are appended to the path of the key already opened, so the result is a
    // path from the hive root.
    for (auto& part : Registry::SplitKeyPath(ViewOf(subKey))) path.push_back(std::move(part));
}

bool StorablePath(const KeyPath& path)
{
    // An empty path passes. RegCreateKeyExW checks the opened key's parts as well as the new ones.
    return std::all_of(path.begin(), path.end(),
                       [](const std::wstring& p) { return Registry::IsStorableKeyName(p); });
}

std::string HomeFolder()
{
    // HOME is used when set and non-empty, then the password entry of the real user id, and /tmp
    // last.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

}  // namespace

std::string DefaultRegistryFolder()
{
    // The explicit override wins. XDG_CONFIG_HOME is used only when absolute: "/x/cfg" gives
    // "/x/cfg/tessfold", while a relative value falls back to the home folder.
    if (const char* dir = std::getenv("TESSFOLD_REGISTRY_DIR"); dir && *dir) return dir;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return std::string(config) + "/tessfold";
    }
    return HomeFolder() + "/.config/tessfold";
}

// One mutex guards the folder, both hive pointers and the handle table. File reads and writes run
// outside it, under each hive's own lock.
struct CRegistryApi::Impl {
    explicit Impl(std::string fixed) : fixedFolder(std::move(fixed)) {}

    // The hives of the current folder (recreated when the default folder moved).
    std::shared_ptr<CRegistryHive> HiveOf(HKEY root)
    {
        const bool user = root == HKEY_CURRENT_USER;
        // Any HKEY other than the two predefined roots gets null here, so Resolve looks it up in
        // the handle table instead.
        if (!user && root != HKEY_LOCAL_MACHINE) return nullptr;
        std::lock_guard<std::mutex> guard(lock);
        // Without a fixed folder the default is re-evaluated on every call, so a changed
        // environment switches both hives at the next call.
        const std::string folder = fixedFolder.empty() ? DefaultRegistryFolder() : fixedFolder;
        // Both hives are replaced together. Open handles keep their old hive through KeyRef::hive,
        // so they keep using the folder they were opened in.
        if (folder != currentFolder || !userHive) {
            currentFolder = folder;
            userHive = std::make_shared<CRegistryHive>(folder + "/user.reg", kUserRoot);
            machineHive = std::make_shared<CRegistryHive>(folder + "/system.reg", kMachineRoot);
        }
        return user ? userHive : machineHive;
    }

    LONG Resolve(HKEY key, KeyRef& ref)
    {
        if (auto hive = HiveOf(key)) {
            // A predefined root resolves to its hive with an empty path.
            ref = KeyRef{std::move(hive), {}};
            return ERROR_SUCCESS;
        }
        std::lock_guard<std::mutex> guard(lock);
        const auto it = handles.find(reinterpret_cast<std::uintptr_t>(key));
        if (it == handles.end()) return ERROR_INVALID_HANDLE;
        // A copy of the handle's KeyRef is taken, so a RegCloseKey during the call does not pull
        // the hive away.
        ref = it->second;
        return ERROR_SUCCESS;
    }

    // Runs `reader` on the open key; ERROR_KEY_DELETED when it is gone.
    LONG ReadKey(HKEY key, const std::function<LONG(const RegKey&)>& reader)
    {
        KeyRef ref;
        if (const LONG error = Resolve(key, ref); error != ERROR_SUCCESS) return error;
        return ref.hive->Read([&](const RegKey& root) -> LONG {
            // The key is found again by path on every call, so a key deleted after it was opened,
            // by this or another process, gives ERROR_KEY_DELETED.
            const RegKey* k = Registry::FindKey(root, ref.path);
            return k ? reader(*k) : ERROR_KEY_DELETED;
        });
    }

    // Runs `writer` on the open key as it is on disk; its success is a change
    // to store, and marks the key written.
    LONG UpdateKey(HKEY key, const std::function<LONG(RegKey&)>& writer)
    {
        KeyRef ref;
        if (const LONG error = Resolve(key, ref); error != ERROR_SUCCESS) return error;
        // The writer runs on the tree the hive re-read under the file's write lock. Setting
        // changed only on success makes Update rewrite the file; any error leaves the file as it
        // was.
        return ref.hive->Update([&](RegKey& root, bool& changed) -> LONG {
            RegKey* k = Registry::FindKey(root, ref.path);
            if (!k) return ERROR_KEY_DELETED;
            const LONG result = writer(*k);
            if (result == ERROR_SUCCESS) {
                k->Touch();
                changed = true;
            }
            return result;
        });
    }

    HKEY AddHandle(KeyRef ref)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Handles count up by 4 from 0x1000 (first 0x1004, then 0x1008) and are never reused
        // within the process.
        nextHandle += 4;
        handles.emplace(nextHandle, std::move(ref));
        return reinterpret_cast<HKEY>(nextHandle);
    }

    std::mutex lock;
    const std::string fixedFolder;
    std::string currentFolder;
    std::shared_ptr<CRegistryHive> userHive;
    std::shared_ptr<CRegistryHive> machineHive;
    std::unordered_map<std::uintptr_t, KeyRef> handles;
    std::uintptr_t nextHandle = 0x1000;
};

// An empty fixed folder makes every call follow DefaultRegistryFolder.
CRegistryApi::CRegistryApi() : m_impl(std::make_unique<Impl>(std::string())) {}

CRegistryApi::CRegistryApi(std::string folder) : m_impl(std::make_unique<Impl>(std::move(folder))) {}

CRegistryApi::~CRegistryApi() = default;

std::string CRegistryApi::GetFolder() const
{
    return m_impl->fixedFolder.empty() ? DefaultRegistryFolder() : m_impl->fixedFolder;
}

// Access rights are ignored. A handle is handed out only when the full path exists; a missing key
// gives ERROR_FILE_NOT_FOUND, and hive read errors are passed through.
LONG CRegistryApi::RegOpenKeyExW(HKEY key, LPCWSTR subKey, REGSAM /*access*/, PHKEY result)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (const LONG error = m_impl->Resolve(key, ref); error != ERROR_SUCCESS) return error;
    AppendPath(ref.path, subKey);
    const LONG found = ref.hive->Read([&](const RegKey& root) -> LONG {
        return Registry::FindKey(root, ref.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (found != ERROR_SUCCESS) return found;
    *result = m_impl->AddHandle(std::move(ref));
    return ERROR_SUCCESS;
}

LONG CRegistryApi::RegCloseKey(HKEY key)
{
    // Closing a predefined root does nothing. An unknown or already closed handle gives
    // ERROR_INVALID_HANDLE.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG CRegistryApi::RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM /*access*/, PHKEY result,
                                   LPDWORD disposition)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (const LONG error = m_impl->Resolve(key, ref); error != ERROR_SUCCESS) return error;
    // The first baseDepth parts belong to the opened key and must already exist; only the parts
    // added by subKey may be created.
    const size_t baseDepth = ref.path.size();
    AppendPath(ref.path, subKey);
    if (!StorablePath(ref.path) || ref.path.size() > Registry::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;

    // Checking under a plain Read first lets an existing key be opened without creating folders or
    // taking the file's write lock.
    bool exists = false;
    ref.hive->Read([&](const RegKey& root) -> LONG {
        exists = Registry::FindKey(root, ref.path) != nullptr;
        return ERROR_SUCCESS;
    });
    bool created = false;
    if (!exists) {
        // The walk is repeated on the tree re-read under the lock, since another process may have
        // created or deleted parts since the Read.
        const LONG error = ref.hive->Update([&](RegKey& root, bool& changed) -> LONG {
            RegKey* parent = &root;
            for (size_t i = 0; i < ref.path.size(); ++i) {
                RegKey* next = parent->FindSubKey(ref.path[i]);
                if (!next) {
                    // A missing part of the opened key itself means it was deleted. The writer
                    // fails and nothing is written.
                    if (i < baseDepth) return ERROR_KEY_DELETED;
                    next = &parent->SubKey(ref.path[i]);
                    next->Touch();
                    // Only the parent of the first new level is touched. For opened key A and
                    // "B\C" with neither existing, A, B and C are touched and nothing above A is.
                    if (!created) parent->Touch();
                    created = true;
                }
                parent = next;
            }
            // If another writer created the whole path after the Read, created stays false, the
            // file is not rewritten and the disposition reports an existing key.
            changed = created;
            return ERROR_SUCCESS;
        });
        if (error != ERROR_SUCCESS) return error;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = m_impl->AddHandle(std::move(ref));
    return ERROR_SUCCESS;
}

LONG CRegistryApi::RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (!subKey) return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (const LONG error = m_impl->Resolve(key, ref); error != ERROR_SUCCESS) return error;
    AppendPath(ref.path, subKey);
    // A predefined root with an empty subkey leaves an empty path.
    if (ref.path.empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted
    return ref.hive->Update([&](RegKey& root, bool& changed) -> LONG {
        // The parent path is every part but the last.
        const KeyPath parentPath(ref.path.begin(), ref.path.end() - 1);
        RegKey* parent = Registry::FindKey(root, parentPath);
        RegKey* target = parent ? parent->FindSubKey(ref.path.back()) : nullptr;
        if (!target) return ERROR_FILE_NOT_FOUND;
        // Only a key without subkeys can be deleted; its values go with it.
        if (!target->subKeys.empty()) return ERROR_ACCESS_DENIED;
        parent->subKeys.erase(parent->subKeys.find(ref.path.back()));
        parent->Touch();
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG CRegistryApi::RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD type, BYTE* data, LPDWORD dataSize)
{
    // A missing value gives ERROR_FILE_NOT_FOUND. Otherwise type, data and size follow the
    // CopyData rules.
    return m_impl->ReadKey(key, [&](const RegKey& k) -> LONG {
        const RegValue* value = k.FindValue(ViewOf(valueName));
        return value ? CopyData(*value, type, data, dataSize) : ERROR_FILE_NOT_FOUND;
    });
}

LONG CRegistryApi::SetValue(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD dataSize)
{
    // A null buffer with a zero size is allowed and stores empty data.
    if (!data && dataSize) return ERROR_NOACCESS;
    if (!Registry::IsStorableValueName(ViewOf(valueName))) return ERROR_INVALID_PARAMETER;
    // String types are kept in whole wide characters.
    const DWORD size = Registry::IsStringType(type) ? dataSize - dataSize % sizeof(wchar_t) : dataSize;
    // With a 2-byte wchar_t, 7 bytes of string data are stored as 6; with a 4-byte wchar_t, 10
    // bytes are stored as 8.
    return m_impl->UpdateKey(key, [&](RegKey& k) -> LONG {
        RegValue* value = k.FindValue(ViewOf(valueName));
        if (!value) {
            // A new value is appended to the vector, so RegEnumValueW indexes follow creation
            // order. An existing value keeps its position and its name spelling.
            k.values.push_back(RegValue{std::wstring(ViewOf(valueName)), type, {}});
            value = &k.values.back();
        }
        value->type = type;
        value->data.assign(data, data + size);
        return ERROR_SUCCESS;
    });
}

LONG CRegistryApi::RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    // Names are matched with NamesEqual. A missing value fails the writer, so the file is not
    // rewritten.
    return m_impl->UpdateKey(key, [&](RegKey& k) -> LONG {
        const auto it = std::find_if(k.values.begin(), k.values.end(), [&](const RegValue& v) {
            return Registry::NamesEqual(v.name, ViewOf(valueName));
        });
        if (it == k.values.end()) return ERROR_FILE_NOT_FOUND;
        k.values.erase(it);
        return ERROR_SUCCESS;
    });
}

LONG CRegistryApi::RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength)
{
    return m_impl->ReadKey(key, [&](const RegKey& k) -> LONG {
        // The index walks the container's iteration order, which is re-read on every call, so
        // changes by other writers between calls can shift indexes.
        if (index >= k.subKeys.size()) return ERROR_NO_MORE_ITEMS;
        // The name comes from the stored subkey itself, not from the container's key.
        return CopyName(std::next(k.subKeys.begin(), index)->second->name, name, nameLength);
    });
}

LONG CRegistryApi::RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD type,
                                 BYTE* data, LPDWORD dataSize)
{
    return m_impl->ReadKey(key, [&](const RegKey& k) -> LONG {
        if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
        const RegValue& value = k.values[index];
        // The name is copied first; when its buffer is too small the data outputs are left
        // untouched.
        if (const LONG error = CopyName(value.name, valueName, valueNameLength); error != ERROR_SUCCESS) {
            return error;
        }
        return CopyData(value, type, data, dataSize);
    });
}

LONG CRegistryApi::RegQueryInfoKeyW(HKEY key, LPDWORD subKeyCount, LPDWORD maxSubKeyLength, LPDWORD valueCount,
                                    LPDWORD maxValueNameLength, LPDWORD maxValueLength)
{
    return m_impl->ReadKey(key, [&](const RegKey& k) -> LONG {
        size_t longestKey = 0;
        // Name lengths are in characters without the NUL, while maxValueLength is in bytes of
        // data.
        for (const auto& [name, sub] : k.subKeys) longestKey = std::max(longestKey, sub->name.size());
        size_t longestName = 0;
        size_t longestData = 0;
        for (const auto& value : k.values) {
            longestName = std::max(longestName, value.name.size());
            longestData = std::max(longestData, value.data.size());
        }
        if (subKeyCount) *subKeyCount = LengthOf(k.subKeys.size());
        if (maxSubKeyLength) *maxSubKeyLength = LengthOf(longestKey);
        if (valueCount) *valueCount = LengthOf(k.values.size());
        if (maxValueNameLength) *maxValueNameLength = LengthOf(longestName);
        if (maxValueLength) *maxValueLength = LengthOf(longestData);
        return ERROR_SUCCESS;
    });
}

LONG CRegistryApi::RegQueryKeyLastWriteTime(HKEY key, FILETIME* lastWriteTime)
{
    if (!lastWriteTime) return ERROR_INVALID_PARAMETER;
    return m_impl->ReadKey(key, [&](const RegKey& k) -> LONG {
        *lastWriteTime = Registry::ToFileTime(k.lastWrite);
        return ERROR_SUCCESS;
    });
}

namespace {

// The process-wide instance must work whenever it is called: from static
// initialisers of other files (before this file's constructors ran) and from
// destructors at exit. So the global pointer names a constant-initialised
// forwarder, and the store behind it is built on first use and never freed.
class CProcessRegistryApi final : public IRegistryApi {
public:
    // The constexpr constructor is what lets s_processRegistryApi be constinit, so it is usable
    // before any dynamic initialisation runs.
    constexpr CProcessRegistryApi() = default;

    LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result) override
    {
        return Api().RegOpenKeyExW(key, subKey, access, result);
    }
    LONG RegCloseKey(HKEY key) override { return Api().RegCloseKey(key); }
    LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result,
                         LPDWORD disposition) override
    {
        return Api().RegCreateKeyExW(key, subKey, options, access, result, disposition);
    }
    LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) override { return Api().RegDeleteKeyW(key, subKey); }
    LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD type, BYTE* data, LPDWORD dataSize) override
    {
        return Api().RegQueryValueExW(key, valueName, type, data, dataSize);
    }
    LONG SetValue(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD dataSize) override
    {
        return Api().SetValue(key, valueName, type, data, dataSize);
    }
    LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) override { return Api().RegDeleteValueW(key, valueName); }
    LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength) override
    {
        return Api().RegEnumKeyExW(key, index, name, nameLength);
    }
    LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD type, BYTE* data,
                       LPDWORD dataSize) override
    {
        return Api().RegEnumValueW(key, index, valueName, valueNameLength, type, data, dataSize);
    }
    LONG RegQueryInfoKeyW(HKEY key, LPDWORD subKeyCount, LPDWORD maxSubKeyLength, LPDWORD valueCount,
                          LPDWORD maxValueNameLength, LPDWORD maxValueLength) override
    {
        return Api().RegQueryInfoKeyW(key, subKeyCount, maxSubKeyLength, valueCount, maxValueNameLength,
                                      maxValueLength);
    }
    LONG RegQueryKeyLastWriteTime(HKEY key, FILETIME* lastWriteTime) override
    {
        return Api().RegQueryKeyLastWriteTime(key, lastWriteTime);
    }

private:
    static CRegistryApi& Api()
    {
        // The function-local static is built on first use, once even with concurrent callers, and
        // is never deleted, so calls made from destructors at exit still find it.
        static CRegistryApi* const s_api = new CRegistryApi();
        return *s_api;
    }
};

constinit CProcessRegistryApi s_processRegistryApi;

}  // namespace

// The pointer names a constant-initialised object, so it is valid from the start of the program.
IRegistryApi* g_pRegistryApi = &s_processRegistryApi;

}  // namespace ZRWinApi
