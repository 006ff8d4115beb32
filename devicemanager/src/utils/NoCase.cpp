/*
 * Compares wide strings without regard to case by upper-casing copies with towupper and comparing
 * the copies.
 */
#include "utils/NoCase.h"

#include <cwctype>

namespace ZRDeviceManager {

std::wstring ToUpper(std::wstring text)
{
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}
bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    // Strings of different lengths are rejected before any copy is made.
    return a.size() == b.size() && ToUpper(a) == ToUpper(b);
}
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}
bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix)
{
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}
bool ContainsNoCase(const std::wstring& text, const std::wstring& part)
{
    // An empty part is always found, so the answer is true for any text.
    return ToUpper(text).find(ToUpper(part)) != std::wstring::npos;
}

}  // namespace ZRDeviceManager
