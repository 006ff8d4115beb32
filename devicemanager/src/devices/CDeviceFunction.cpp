/*
 * Fills and empties the three text properties of one device function; the type is fixed at
 * construction and neither call touches it.
 */
#include "devices/CDeviceFunction.h"

#include "DeviceManagerLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

void CDeviceFunction::Init(const wchar_t* friendlyName, const wchar_t* driverName, const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceFunction::Init");
    // A null argument stores an empty string.
    m_friendlyName = friendlyName ? friendlyName : L"";
    m_driverName = driverName ? driverName : L"";
    m_address = address ? address : L"";
}

void CDeviceFunction::Reset()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CDeviceFunction::Reset");
    m_friendlyName.clear();
    m_driverName.clear();
    m_address.clear();
}

}  // namespace ZRDeviceManager
