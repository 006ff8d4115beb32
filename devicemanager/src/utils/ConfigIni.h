// Values of the side-by-side configuration "config.ini" (product folder, the
// parent of the executable's folder) that the device manager reads.
#pragma once

#include <string>

namespace ZRDeviceManager {

// The value, or "" when the file, section or key is absent.
std::wstring ReadConfigIniValue(const std::wstring& section, const std::wstring& key);

}  // namespace ZRDeviceManager
