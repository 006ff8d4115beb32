// Print-spooler helpers of the device manager (through the spooler facade).
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

class CPrintUtil {
public:
    // The print queue whose "PnPData"/"DeviceInstanceId" is the instance ID.
    static HRESULT FindPrinterName(const wchar_t* instanceId, std::wstring& printerName);
    static HRESULT GetPrinterDataValue(const wchar_t* printerName, const wchar_t* keyName, const wchar_t* valueName,
                                       std::wstring& value);
};

}  // namespace ZRDeviceManager
