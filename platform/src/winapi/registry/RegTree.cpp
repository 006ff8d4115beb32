// Registry tree helpers: name folding, lookups and last-write stamps.
#include "winapi/registry/RegTree.h"

#include <algorithm>
#include <ctime>

namespace ZRWinApi::Registry {

// Folds letters to upper case one unit at a time. For example, 0xE9 becomes 0xC9, while 0xF7 and
// 0xFF, Greek final sigma (0x3C2) and every other unit stay unchanged.
wchar_t FoldNameChar(wchar_t c)
{
    // ASCII, Latin-1, Greek and Cyrillic letters fold to upper case; that
    // covers the names Windows software writes without depending on locale.
    if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 0x20);
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : static_cast<wchar_t>(c - 0x20);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 0x20);
    // Cyrillic 0x450–0x45F folds to 0x400–0x40F, a shift of 0x50 rather than 0x20.
    if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
    return c;
}

// Compares folded units first, then length, so "ab" sorts before "ABC" and "Ab" equals "aB".
int CompareNames(std::wstring_view a, std::wstring_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const wchar_t fa = FoldNameChar(a[i]);
        const wchar_t fb = FoldNameChar(b[i]);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

FileTime64 CurrentFileTime()
{
    // The Unix epoch expressed in 100-ns units since 1601. The result adds seconds × 10^7 and
    // nanoseconds / 100.
    constexpr FileTime64 kUnixEpochAsFileTime = 116444736000000000ull;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return kUnixEpochAsFileTime + static_cast<FileTime64>(now.tv_sec) * 10000000ull +
           static_cast<FileTime64>(now.tv_nsec) / 100;
}

RegKey* RegKey::FindSubKey(std::wstring_view subName) const
{
    const auto it = subKeys.find(subName);
    return it == subKeys.end() ? nullptr : it->second.get();
}

// A linear, case-insensitive scan that returns the first match.
RegValue* RegKey::FindValue(std::wstring_view valueName)
{
    for (auto& value : values) {
        if (NamesEqual(value.name, valueName)) return &value;
    }
    return nullptr;
}

const RegValue* RegKey::FindValue(std::wstring_view valueName) const
{
    return const_cast<RegKey*>(this)->FindValue(valueName);
}

RegKey& RegKey::SubKey(std::wstring_view subName)
{
    if (RegKey* existing = FindSubKey(subName)) return *existing;
    auto key = std::make_unique<RegKey>();
    key->name = std::wstring(subName);
    RegKey& ref = *key;
    // ref is taken before the move because emplace empties `key`.
    subKeys.emplace(key->name, std::move(key));
    return ref;
}

void RegKey::Touch()
{
    // If the clock reads 90 while lastWrite is 100, the result is 101. A backward clock or two
    // touches in the same tick still move the time forward.
    lastWrite = std::max(CurrentFileTime(), lastWrite + 1);
}

KeyPath SplitKeyPath(std::wstring_view path)
{
    KeyPath parts;
    size_t start = 0;
    // Uses "<=" so the text after the last backslash is handled too. For example, "A\B\" gives {A,
    // B}.
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// An empty path returns root itself. The const_cast gives callers a mutable key.
RegKey* FindKey(const RegKey& root, const KeyPath& path)
{
    const RegKey* key = &root;
    for (const auto& part : path) {
        key = key->FindSubKey(part);
        if (!key) return nullptr;
    }
    return const_cast<RegKey*>(key);
}

}  // namespace ZRWinApi::Registry
