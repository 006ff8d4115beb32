// ZRUtils::CPrintUtils::GetMonitorNameFromPortName, through the spooler facade.
#include <cstdint>
#include <vector>

#include "DeviceManagerLog.h"
#include "devicemanager/NetworkUtils.h"
#include "platform/winapi/ISpoolerApi.h"
#include "platform/winapi/KernelObjects.h"
#include "utils/NoCase.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRUtils {

HRESULT CPrintUtils::GetMonitorNameFromPortName(const std::wstring& portName, std::wstring& monitorName)
{
    ZR_LOG_SCOPE(L"ZRUtils::CPrintUtils::GetMonitorNameFromPortName");
    ZRWinApi::ISpoolerApi* spooler = ZRWinApi::g_pSpoolerApi;
    if (!spooler) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CPrintUtils::GetMonitorNameFromPortName - g_pSpoolerApi = %d", 0);
        return zrLog.SetResult(E_FAIL);
    }
    DWORD needed = 0, count = 0;
    // The first call passes no buffer and only asks for the size. Success means there is nothing
    // to copy, so no port can match and monitorName is left as it was.
    if (spooler->EnumPorts(nullptr, 2, nullptr, 0, &needed, &count)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"CPrintUtils::GetMonitorNameFromPortName - g_pSpoolerApi->EnumPorts failed");
        return zrLog.SetResult(S_OK);
    }
    const DWORD error = ZRWinApi::GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
        ZR_LOG(ZRLogging::LOG_ERROR,
               L"CPrintUtils::GetMonitorNameFromPortName - g_pSpoolerApi->EnumPorts did not return "
               L"ERROR_INSUFFICIENT_BUFFER");
        return zrLog.SetResult(HRESULT_FROM_WIN32(error));
    }
    // 64-bit elements keep the PORT_INFO_2W records aligned for their pointers. The +1 makes up
    // for the rounding down, so 20 needed bytes get 3 elements (24 bytes).
    std::vector<std::uint64_t> buffer;
    try {
        buffer.assign(needed / sizeof(std::uint64_t) + 1, 0);
    } catch (...) {
        return zrLog.SetResult(E_OUTOFMEMORY);
    }
    // If the ports change between the two calls and needed grows, this call fails and its error is
    // returned.
    if (!spooler->EnumPorts(nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count))
        return zrLog.SetResult(HRESULT_FROM_WIN32(ZRWinApi::GetLastError()));
    const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
    // The first port whose name matches without case wins. When none matches, or its monitor name
    // is null, monitorName keeps its old value and the result is still S_OK.
    for (DWORD i = 0; i < count; ++i) {
        if (!ports[i].pPortName || !ZRDeviceManager::EqualsNoCase(ports[i].pPortName, portName)) continue;
        if (ports[i].pMonitorName) {
            monitorName = ports[i].pMonitorName;
            ZR_LOG(ZRLogging::LogInfo(0), L"szPortMonitorName = %s", ports[i].pMonitorName);
        } else {
            ZR_LOG(ZRLogging::LogInfo(0), L"pPorts[i].pMonitorName is NULL");
        }
        break;
    }
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRUtils
