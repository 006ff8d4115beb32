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
// request's URI cannot be split, or when the location is refused: a scheme
// other than http or https, a control character (it would split the request
// written to the other host), a host that is neither a name nor an address
// literal, or a port that is not a plain port number or is the printers'
// raw print port. `zone` is the client's IPv6 zone.
HRESULT SplitRedirectLocation(const std::wstring& location, const std::wstring& requestUri, const std::wstring& zone,
                              RedirectTarget& target);

}  // namespace ZRIOStack
