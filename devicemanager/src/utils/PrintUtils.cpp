/*
 * Decides whether a device identifier names this installation's hardware. The text after the first
 * backslash, or the whole identifier when it has none, is compared without case against the
 * HardwareID value from config.ini or from a reader set by SetHardwareIdReader. The config value
 * is cached in a function-local static under its own mutex.
 */
#include <mutex>

#include "DeviceManagerLog.h"
#include "devicemanager/NetworkUtils.h"
#include "utils/ConfigIni.h"
#include "utils/NoCase.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRUtils {

namespace {
std::wstring (*g_hardwareIdReader)() = nullptr;
}  // namespace

void CPrintUtils::SetHardwareIdReader(std::wstring (*reader)())
{
    g_hardwareIdReader = reader;
}

bool CPrintUtils::IsThisMydevice(const std::wstring& identifier)
{
    ZR_LOG_SCOPE_BOOL(L"ZRUtils::CPrintUtils::IsThisMydevice");
    const size_t slash = identifier.find(L'\\');
    // For example, "USBPRINT\ABC" is compared as "ABC".
    const std::wstring id = slash == std::wstring::npos ? identifier : identifier.substr(slash + 1);
    // Read once and kept; an absent value is looked up again next time.
    static std::mutex s_lock;
    static std::wstring s_hardwareId;
    std::wstring hardwareId;
    // A set reader is called every time and bypasses the cache; the reader pointer itself is not
    // guarded by a lock.
    if (g_hardwareIdReader) {
        hardwareId = g_hardwareIdReader();
    } else {
        std::lock_guard<std::mutex> lock(s_lock);
        if (s_hardwareId.empty()) s_hardwareId = ZRDeviceManager::ReadConfigIniValue(L"DeviceInfo", L"HardwareID");
        hardwareId = s_hardwareId;
    }
    // An empty hardware id matches nothing, not even an empty identifier.
    return zrLog.SetReturn(!hardwareId.empty() && ZRDeviceManager::EqualsNoCase(id, hardwareId));
}

}  // namespace ZRUtils
