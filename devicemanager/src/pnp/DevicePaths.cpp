/*
 * Builds device path strings from a prefix, a name and an interface class; e.g. minor 0 with class
 * "C" gives "usblp:lp0#C".
 */
#include "devicemanager/DevicePaths.h"

namespace ZRDeviceManager {

std::wstring MakeUsblpPath(unsigned minor, const std::wstring& interfaceClass)
{
    return L"usblp:lp" + std::to_wstring(minor) + L"#" + interfaceClass;
}

std::wstring MakeUsbInterfacePath(const std::wstring& sysfsName, const std::wstring& interfaceClass)
{
    return L"usbif:" + sysfsName + L"#" + interfaceClass;
}

}  // namespace ZRDeviceManager
