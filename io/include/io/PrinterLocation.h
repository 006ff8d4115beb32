// The rule for every place a printer names: a redirection's "Location" and
// the "Location" of a job or session it started. A printer's documents come
// from that printer, so such a text may change the path, the scheme (http or
// https) and the port, but never the host, and never leads to a raw print
// port (9100 to 9102, however spelled) or carries a control character.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRIOStack {

class IDeviceConnection;

// S_OK when `location` may be used with `printer`: a path on it (beginning
// with one "/"), or an absolute http or https URL whose host is the
// connection's (a connection without a network address, USB, compares no
// host: only the path is used there). HTTPError_BadLocation otherwise:
// empty, a control character anywhere, another scheme, another host, a host
// or port that is no plain name or number, a raw print port.
HRESULT CheckPrinterLocation(const std::wstring& location, IDeviceConnection* printer);

}  // namespace ZRIOStack
