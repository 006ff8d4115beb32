#include "spooler/CPrintUtil.h"

#include <new>

#include "DeviceManagerLog.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "pnp/DeviceTree.h"
#include "spooler/CSpoolerStore.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {

HRESULT CPrintUtil::FindPrinterName(const wchar_t* instanceId, std::wstring& printerName)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::FindPrinterName");
    if (!instanceId || !*instanceId) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        auto printers = EnumSpoolerPrinters();
        if (printers.empty()) return zrLog.SetResult(DMError_Unexpected);
        for (const auto& printer : printers) {
            std::wstring id;
            if (GetPrinterDataValue(printer.name.c_str(), L"PnPData", L"DeviceInstanceId", id) == S_OK &&
                EqualsNoCase(id, instanceId)) {
                printerName = printer.name;
                return zrLog.SetResult(S_OK);
            }
        }
        return zrLog.SetResult(DMError_NotFound);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    }
}

HRESULT CPrintUtil::GetPrinterDataValue(const wchar_t* printerName, const wchar_t* keyName, const wchar_t* valueName,
                                        std::wstring& value)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CPrintUtil::GetPrinterDataValue");
    if (!printerName || !*printerName || !keyName || !*keyName || !valueName || !*valueName) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - Invalid parameter");
        return zrLog.SetResult(DMError_InvalidArgument);
    }
    for (const auto& printer : EnumSpoolerPrinters()) {
        if (!EqualsNoCase(printer.name, printerName)) continue;
        if (EqualsNoCase(keyName, L"PnPData") && EqualsNoCase(valueName, L"DeviceInstanceId")) {
            value = printer.deviceInstanceId;
            return zrLog.SetResult(S_OK);
        }
        ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - GetPrinterDataEx() failed : file not found");
        return zrLog.SetResult(DMError_ValueNotFound);
    }
    ZR_LOG(ZRLogging::LOG_ERROR, L"GetPrinterDataValue - OpenPrinter(%s) failed", printerName);
    return zrLog.SetResult(DMError_InvalidArgument);
}

}  // namespace ZRDeviceManager
