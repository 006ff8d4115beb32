/*
 * Reads one value of the side-by-side configuration's INI file, turning any failed lookup into an
 * empty string.
 */
#include "utils/ConfigIni.h"

#include "platform/utils/SxSConfig.h"

namespace ZRDeviceManager {

std::wstring ReadConfigIniValue(const std::wstring& section, const std::wstring& key)
{
    std::wstring value;
    if (!ZRUtils::CSxSConfig::_GetIniFile().GetString(section, key, value)) value.clear();
    return value;
}

}  // namespace ZRDeviceManager
