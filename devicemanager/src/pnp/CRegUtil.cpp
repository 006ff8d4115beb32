/*
 * Reads single registry values below HKEY_LOCAL_MACHINE through DeviceRegistryApi(), as one text,
 * a list of texts or a DWORD. The two text readers share ReadChars, which opens the key with CKey,
 * asks for the value's type and size, then reads the bytes as wide characters; the overloads then
 * trim or split them. Registry answers become DMError values through MapQueryAnswer, and a key
 * that can't be opened is reported as DMError_InvalidArgument.
 */
#include "pnp/CRegUtil.h"

#include <new>

#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "platform/winapi/IRegistryApi.h"
#include "pnp/DeviceRegistry.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

// Opens the key (when a path is given) and closes it whatever happens.
class CKey {
public:
    // A null subKey uses HKEY_LOCAL_MACHINE itself and leaves m_opened false, so the destructor
    // never closes the predefined key. m_opened is true only when the open succeeded.
    explicit CKey(const wchar_t* subKey)
    {
        if (!subKey) {
            m_key = HKEY_LOCAL_MACHINE;
            m_ok = true;
        } else {
            m_opened = m_ok =
                DeviceRegistryApi()->RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, KEY_READ, &m_key) == ERROR_SUCCESS;
        }
    }
    ~CKey()
    {
        if (m_opened) DeviceRegistryApi()->RegCloseKey(m_key);
    }
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    bool Ok() const { return m_ok; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
    bool m_ok = false;
    bool m_opened = false;
};

// Only these three answers get their own DMError; every other one gives DMError_Unexpected.
HRESULT MapQueryAnswer(LONG answer)
{
    switch (answer) {
    case ERROR_INVALID_HANDLE: return DMError_InvalidArgument;
    case ERROR_ACCESS_DENIED: return DMError_AccessDenied;
    case ERROR_FILE_NOT_FOUND: return DMError_ValueNotFound;
    default: return DMError_Unexpected;
    }
}

// Reads a text-typed value's raw wide characters.
HRESULT ReadChars(const wchar_t* subKey, const wchar_t* valueName, DWORD wantedType, std::vector<wchar_t>& chars,
                  bool& empty)
{
    CKey key(subKey);
    if (!key.Ok()) return DMError_InvalidArgument;
    DWORD type = 0, size = 0;
    // The first query passes no buffer and asks only for the type and byte size. The type is
    // checked before any data is read.
    LONG answer = DeviceRegistryApi()->RegQueryValueExW(key.Get(), valueName, &type, nullptr, &size);
    if (answer != ERROR_SUCCESS) return MapQueryAnswer(answer);
    if (type != wantedType) return DMError_WrongValueType;
    // A zero-size value sets `empty` and leaves `chars` as the caller passed it.
    empty = size == 0;
    if (empty) return S_OK;
    std::vector<BYTE> data(size);
    // If the value grows between the two queries, this read fails and gives DMError_Unexpected.
    if (DeviceRegistryApi()->RegQueryValueExW(key.Get(), valueName, &type, data.data(), &size) != ERROR_SUCCESS)
        return DMError_Unexpected;
    // Integer division drops an odd trailing byte: a size of 7 bytes gives 3 characters.
    chars.assign(reinterpret_cast<const wchar_t*>(data.data()),
                 reinterpret_cast<const wchar_t*>(data.data()) + size / sizeof(wchar_t));
    return S_OK;
}

}  // namespace

// One trailing zero is dropped: stored "COM3" plus its zero gives "COM3". A zero-size value sets
// `value` to empty.
HRESULT CRegUtil::GetValue(const wchar_t* subKey, const wchar_t* valueName, std::wstring& value)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CRegUtil::GetValue");
    try {
        std::vector<wchar_t> chars;
        bool empty = false;
        HRESULT hr = ReadChars(subKey, valueName, REG_SZ, chars, empty);
        if (hr != S_OK) return zrLog.SetResult(hr);
        if (!chars.empty() && chars.back() == L'\0') chars.pop_back();
        value.assign(chars.begin(), chars.end());
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

// Splits the characters at zeros and stops at an empty text that has a zero after it. "A\0B\0\0"
// gives "A", "B"; "A\0B" without a final zero gives the same. The list is replaced, not appended
// to.
HRESULT CRegUtil::GetValue(const wchar_t* subKey, const wchar_t* valueName, std::vector<std::wstring>& values)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CRegUtil::GetValue");
    try {
        std::vector<wchar_t> chars;
        bool empty = false;
        HRESULT hr = ReadChars(subKey, valueName, REG_MULTI_SZ, chars, empty);
        if (hr != S_OK) return zrLog.SetResult(hr);
        values.clear();
        size_t pos = 0;
        while (pos < chars.size()) {
            size_t end = pos;
            while (end < chars.size() && chars[end] != L'\0') ++end;
            if (end == pos && end < chars.size()) break;  // the empty text ends the list
            values.emplace_back(chars.begin() + static_cast<std::ptrdiff_t>(pos),
                                chars.begin() + static_cast<std::ptrdiff_t>(end));
            pos = end + 1;
        }
        // A value holding a single zero gives one empty text, while a zero-size value gives an
        // empty list.
        if (!empty && chars.size() == 1 && chars[0] == L'\0') values.emplace_back();
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        // On allocation failure the caller gets an empty list, not a partial one.
        values.clear();
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

// The DWORD is read straight into `value` with a 4-byte buffer. A larger value fails with an
// answer outside the three mapped ones and gives DMError_Unexpected; a successful read of another
// type gives DMError_WrongValueType.
HRESULT CRegUtil::GetValue(const wchar_t* subKey, const wchar_t* valueName, DWORD& value)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CRegUtil::GetValue");
    CKey key(subKey);
    if (!key.Ok()) return zrLog.SetResult(DMError_InvalidArgument);
    DWORD type = 0, size = sizeof(DWORD);
    LONG answer =
        DeviceRegistryApi()->RegQueryValueExW(key.Get(), valueName, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (answer == ERROR_SUCCESS) return zrLog.SetResult(type == REG_DWORD ? S_OK : DMError_WrongValueType);
    if (answer == ERROR_INVALID_HANDLE || answer == ERROR_ACCESS_DENIED || answer == ERROR_FILE_NOT_FOUND)
        return zrLog.SetResult(MapQueryAnswer(answer));
    return zrLog.SetResult(DMError_Unexpected);
}

}  // namespace ZRDeviceManager
