// Text compared without regard to case, as the device manager compares
// names, IDs and ports.
#pragma once

#include <string>

namespace ZRDeviceManager {

// Upper-case copy (ASCII and Latin letters through towupper).
std::wstring ToUpper(std::wstring text);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix);
bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix);
bool ContainsNoCase(const std::wstring& text, const std::wstring& part);

}  // namespace ZRDeviceManager
