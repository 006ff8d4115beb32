// The path on the printer of a "Location" that the printer handed back for a
// job or session it started.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRIOStack {
class IHTTPClient;
}

namespace ZRDeviceModel {

// Replaces `location` by its path on the printer of `client`: a path is kept,
// an absolute URL is reduced to its path (GetJobUrlPath). A location that
// the rule of io/PrinterLocation.h refuses (another host, a raw print port,
// a control character, ...) is traced, emptied, so that nothing is ever sent
// to it, and gives HTTPError_BadLocation; an absolute URL without path gives
// E_FAIL and stays as it was.
HRESULT ToPrinterLocationPath(std::wstring& location, ZRIOStack::IHTTPClient* client);

}  // namespace ZRDeviceModel
