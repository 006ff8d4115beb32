// In-memory form of one registry hive: a tree of keys with typed values.
// Names compare without regard to case and keep the case they were first
// written with. Sub-keys enumerate in name order, values in creation order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/winapi/IRegistryApi.h"

namespace ZRWinApi::Registry {

// Case folding of key and value names, independent of the process locale so
// that the ordering of a tree never changes while it lives.
wchar_t FoldNameChar(wchar_t c);
int CompareNames(std::wstring_view a, std::wstring_view b);
inline bool NamesEqual(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && CompareNames(a, b) == 0;
}

struct NameLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareNames(a, b) < 0; }
};

// 100-ns intervals since 1601-01-01 UTC, the FILETIME scale.
using FileTime64 = std::uint64_t;
FileTime64 CurrentFileTime();
inline FILETIME ToFileTime(FileTime64 t)
{
    return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

inline bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A value's data exactly as RegSetValueExW got it: the string types hold
// wchar_t units (host layout), REG_DWORD four bytes, and so on.
struct RegValue {
    std::wstring name;  // "" is the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegKey {
    std::wstring name;
    FileTime64 lastWrite = 0;
    std::vector<RegValue> values;
    std::map<std::wstring, std::unique_ptr<RegKey>, NameLess> subKeys;

    RegKey* FindSubKey(std::wstring_view subName) const;
    RegValue* FindValue(std::wstring_view valueName);
    const RegValue* FindValue(std::wstring_view valueName) const;
    // Adds the sub-key when missing (lastWrite 0); answers the existing one otherwise.
    RegKey& SubKey(std::wstring_view subName);
    // Marks the key written now, strictly later than its previous time, so a
    // reader that compares times always sees a change.
    void Touch();
};

// A key's path below the hive root, one name per level.
using KeyPath = std::vector<std::wstring>;
// The deepest key kept (the Windows limit); deeper paths are refused, which
// also bounds the recursion over a tree read from a damaged file.
constexpr size_t kMaxKeyDepth = 512;

// Splits "A\B\\C\" into {A, B, C}: empty components are dropped.
KeyPath SplitKeyPath(std::wstring_view path);
// The key at `path` below `root`, or null.
RegKey* FindKey(const RegKey& root, const KeyPath& path);

}  // namespace ZRWinApi::Registry
