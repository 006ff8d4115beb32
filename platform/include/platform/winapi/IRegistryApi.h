// The registry facade, reached through ZRWinApi::g_pRegistryApi. On Linux
// it is backed by the file store of the platform layer (one .reg file per
// root). Each operation takes the caller's arguments of the registry
// function it is named after; the arguments Windows fixes (reserved, class,
// security, last-write time) are not passed. Results are Win32 error codes
// (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS
// ...), as LONG. Safe on any thread.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;

// Predefined roots.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u)))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001u;
constexpr REGSAM KEY_SET_VALUE = 0x0002u;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004u;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008u;
constexpr REGSAM KEY_NOTIFY = 0x0010u;
constexpr REGSAM KEY_CREATE_LINK = 0x0020u;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100u;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200u;
constexpr REGSAM KEY_READ = 0x20019u;
constexpr REGSAM KEY_WRITE = 0x20006u;
constexpr REGSAM KEY_EXECUTE = 0x20019u;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003Fu;

// RegCreateKeyExW options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0u;
constexpr DWORD REG_OPTION_VOLATILE = 0x1u;
constexpr DWORD REG_CREATED_NEW_KEY = 0x1u;
constexpr DWORD REG_OPENED_EXISTING_KEY = 0x2u;

namespace ZRWinApi {

class IRegistryApi {
public:
    virtual ~IRegistryApi() = default;

    virtual LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result) = 0;
    virtual LONG RegCloseKey(HKEY key) = 0;
    virtual LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result,
                                 LPDWORD disposition) = 0;
    virtual LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) = 0;
    virtual LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD type, BYTE* data, LPDWORD dataSize) = 0;
    // RegSetValueExW
    virtual LONG SetValue(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD dataSize) = 0;
    virtual LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) = 0;
    virtual LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength) = 0;
    virtual LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD type,
                               BYTE* data, LPDWORD dataSize) = 0;
    virtual LONG RegQueryInfoKeyW(HKEY key, LPDWORD subKeyCount, LPDWORD maxSubKeyLength, LPDWORD valueCount,
                                  LPDWORD maxValueNameLength, LPDWORD maxValueLength) = 0;

    // last-write time (trace-log settings): the key's last-write time, the
    // out parameter RegQueryInfoKeyW has on Windows. It grows with every
    // change of the key's values or direct sub-keys. A registry that keeps no
    // times (a test double) answers ERROR_CALL_NOT_IMPLEMENTED.
    virtual LONG RegQueryKeyLastWriteTime(HKEY /*key*/, FILETIME* /*lastWriteTime*/)
    {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
};

// The process-wide registry facade (a CRegistryApi created before main).
extern IRegistryApi* g_pRegistryApi;

// Forwards every operation to a target; test doubles override what they need.
class CRegistryApiWrapper : public IRegistryApi {
public:
    explicit CRegistryApiWrapper(IRegistryApi* target) : m_target(target) {}

    LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result) override
    {
        return m_target->RegOpenKeyExW(key, subKey, access, result);
    }
    LONG RegCloseKey(HKEY key) override { return m_target->RegCloseKey(key); }
    LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result,
                         LPDWORD disposition) override
    {
        return m_target->RegCreateKeyExW(key, subKey, options, access, result, disposition);
    }
    LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) override { return m_target->RegDeleteKeyW(key, subKey); }
    LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD type, BYTE* data, LPDWORD dataSize) override
    {
        return m_target->RegQueryValueExW(key, valueName, type, data, dataSize);
    }
    LONG SetValue(HKEY key, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD dataSize) override
    {
        return m_target->SetValue(key, valueName, type, data, dataSize);
    }
    LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) override { return m_target->RegDeleteValueW(key, valueName); }
    LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength) override
    {
        return m_target->RegEnumKeyExW(key, index, name, nameLength);
    }
    LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD type, BYTE* data,
                       LPDWORD dataSize) override
    {
        return m_target->RegEnumValueW(key, index, valueName, valueNameLength, type, data, dataSize);
    }
    LONG RegQueryInfoKeyW(HKEY key, LPDWORD subKeyCount, LPDWORD maxSubKeyLength, LPDWORD valueCount,
                          LPDWORD maxValueNameLength, LPDWORD maxValueLength) override
    {
        return m_target->RegQueryInfoKeyW(key, subKeyCount, maxSubKeyLength, valueCount, maxValueNameLength,
                                          maxValueLength);
    }
    // last-write time (trace-log settings)
    LONG RegQueryKeyLastWriteTime(HKEY key, FILETIME* lastWriteTime) override
    {
        return m_target->RegQueryKeyLastWriteTime(key, lastWriteTime);
    }

protected:
    IRegistryApi* Target() const { return m_target; }

private:
    IRegistryApi* m_target;
};

}  // namespace ZRWinApi
