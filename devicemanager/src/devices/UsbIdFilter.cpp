#include <mutex>
#include <string>

#include "devices/CUSBDevice.h"
#include "utils/ConfigIni.h"

namespace ZRDeviceManager {
namespace {

// [DeviceInfo] USBID of "config.ini".
std::wstring ReadConfigIniUsbId()
{
    return ReadConfigIniValue(L"DeviceInfo", L"USBID");
}

std::mutex g_filterLock;
std::wstring g_filter;
std::wstring (*g_reader)() = &ReadConfigIniUsbId;

}  // namespace

std::wstring GetUsbIdFilter()
{
    // Query threads open devices at the same time: the first storing of the
    // kept value is guarded.
    std::lock_guard<std::mutex> lock(g_filterLock);
    if (g_filter.empty()) g_filter = g_reader();
    return g_filter;
}

void SetUsbIdFilterReader(std::wstring (*reader)())
{
    std::lock_guard<std::mutex> lock(g_filterLock);
    g_reader = reader ? reader : &ReadConfigIniUsbId;
    g_filter.clear();
}

}  // namespace ZRDeviceManager
