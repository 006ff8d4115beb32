// Where a redirection leads, read from the answer's "Location" text.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRIOStack {

struct RedirectTarget {
    bool secure = false;
    std::wstring address;  // host and port, as a connection is initialised with it
    std::wstring uri;      // the path asked for there
};

// S_OK with the target; HTTPError_BadLocation when the location or the
// request's URI cannot be split, or when the location is refused by the rule
// of io/PrinterLocation.h: a printer's documents come from that printer, so
// the host must be `printerHost` (the connection's; without one nothing is
// followed). `zone` is the client's IPv6 zone.
HRESULT SplitRedirectLocation(const std::wstring& location, const std::wstring& requestUri, const std::wstring& zone,
                              const std::wstring& printerHost, RedirectTarget& target);

// False when a request target holds a control character, which would split
// the request written from it.
bool IsRequestTargetClean(const std::wstring& target);

}  // namespace ZRIOStack
