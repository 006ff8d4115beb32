/*
 * Checks a resource location against the printer's connection and turns an accepted location into
 * a URL path.
 */
#include "devicemodel/common/PrinterLocationPath.h"

#include "KovrCommonLog.h"
#include "devicemodel/common/ResourceTypeRegistry.h"
#include "io/IHTTPClient.h"
#include "io/IOErrors.h"
#include "io/PrinterLocation.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrCommonLogModule)

namespace ZRDeviceModel {

HRESULT ToPrinterLocationPath(std::wstring& location, ZRIOStack::IHTTPClient* client)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::ToPrinterLocationPath");
    // A null client is passed on as a null connection. A refused location is cleared, so the
    // caller is left with an empty string.
    if (FAILED(ZRIOStack::CheckPrinterLocation(location, client ? client->GetConnection() : nullptr))) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"Location refused: a printer's documents come from that printer");
        location.clear();
        return zrLog.SetResult(ZRIOStack::HTTPError_BadLocation);
    }
    // A location that already starts with '/' is returned unchanged as a path; anything else is
    // converted in place by GetJobUrlPath.
    if (location.front() == L'/') return S_OK;
    return zrLog.SetResult(GetJobUrlPath(location));
}

}  // namespace ZRDeviceModel
