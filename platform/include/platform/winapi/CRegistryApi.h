// The registry facade on Linux: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are
// stored as "user.reg" and "system.reg" (text in the .reg layout) in one
// folder, by default $TESSFOLD_REGISTRY_DIR, else $XDG_CONFIG_HOME/tessfold,
// else ~/.config/tessfold. Every process of the user shares them: a change is
// applied to the file re-read under its write lock and the file is replaced
// atomically, so concurrent writers keep each other's changes.
//
// Names of keys and values compare without regard to case and keep the case
// they were created with. Every key carries a last-write time that grows
// strictly with each change of its values or its direct sub-keys.
//
// Handles are process-local; a handle whose key was deleted answers
// ERROR_KEY_DELETED. HKEY_CLASSES_ROOT and HKEY_USERS are not stored
// (ERROR_INVALID_HANDLE). Access rights and options are accepted and ignored.
// Safe on any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/winapi/IRegistryApi.h"

namespace ZRWinApi {

// Number of changes this process has stored in any registry file so far: a
// reader of settings learns of a change without reading the store.
unsigned long RegistryChangeCount();

class CRegistryApi : public IRegistryApi {
public:
    // Stores in the default folder, looked up again at every call (so a test
    // may point TESSFOLD_REGISTRY_DIR elsewhere).
    CRegistryApi();
    // Stores in `folder`.
    explicit CRegistryApi(std::string folder);
    CRegistryApi(const CRegistryApi&) = delete;
    CRegistryApi& operator=(const CRegistryApi&) = delete;
    ~CRegistryApi() override;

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
    LONG RegQueryKeyLastWriteTime(HKEY key, FILETIME* lastWriteTime) override;

    // The folder the hives are stored in now.
    std::string GetFolder() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// $TESSFOLD_REGISTRY_DIR, else $XDG_CONFIG_HOME/tessfold, else ~/.config/tessfold.
std::string DefaultRegistryFolder();

}  // namespace ZRWinApi
