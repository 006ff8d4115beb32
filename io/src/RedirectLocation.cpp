#include "RedirectLocation.h"

#include <algorithm>

#include "io/IDeviceConnection.h"
#include "io/IOErrors.h"
#include "io/PrinterLocation.h"
#include "platform/utils/EscapeText.h"
#include "platform/utils/StringHelpers.h"

namespace ZRIOStack {

namespace {
// The raw print ports of single- and multi-port print servers: what reaches
// them is printed, or taken for firmware.
constexpr unsigned long FirstRawPrintPort = 9100;
constexpr unsigned long LastRawPrintPort = 9102;

bool HasControlCharacter(const std::wstring& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](wchar_t c) { return ZRUtils::IsControlCharacter(c) || c == 0x2028 || c == 0x2029; });
}

// An empty port (the connection's default) or 1 to 5 digits naming a port
// other than a raw print port. Anything else could reach such a port
// through the resolver's own reading (leading zeros, signs, blanks, values
// above 65535 cut to 16 bits).
bool IsAcceptablePort(const std::wstring& port)
{
    if (port.empty()) return true;
    unsigned short value = 0;
    return ZRUtils::ParsePortNumber(port, value) && value >= 1 &&
           (value < FirstRawPrintPort || value > LastRawPrintPort);
}

// Letters, digits, '.', '-', '_' and, in an IPv6 literal, ':' and a '%'
// zone: nothing that a URL parser could read as user, port, query or
// fragment.
bool IsAcceptableHost(const std::wstring& host)
{
    if (host.empty()) return false;
    const bool ipv6 = ZRUtils::IsIPv6Literal(host);
    for (const wchar_t c : host) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'.' || c == L'-' || c == L'_';
        if (!plain && !(ipv6 && (c == L':' || c == L'%'))) return false;
    }
    return true;
}

std::wstring WithoutZone(const std::wstring& host)
{
    return host.substr(0, host.find(L'%'));
}

// The parts of an absolute location on the printer `printerHost` (null: a
// connection without a network address, whose host is not compared). The
// whole host text counts: a NUL in it ends nothing.
struct AbsoluteLocation {
    bool secure = false;
    std::wstring address;  // the text between "//" and the path
    std::wstring host;
    size_t pathStart = std::wstring::npos;  // in the text after "//"
    std::wstring rest;                      // the text after "//"
};

HRESULT SplitAbsolute(const std::wstring& location, const std::wstring* printerHost, AbsoluteLocation& out)
{
    const size_t slashes = location.find(L"//");
    if (slashes == std::wstring::npos || HasControlCharacter(location)) return HTTPError_BadLocation;
    const std::wstring scheme = location.substr(0, slashes);
    out.secure = ZRUtils::EqualsNoCase(scheme, L"https:");
    if (!out.secure && !ZRUtils::EqualsNoCase(scheme, L"http:")) return HTTPError_BadLocation;
    out.rest = location.substr(slashes + 2);
    out.pathStart = out.rest.find(L'/');
    out.address = out.rest.substr(0, out.pathStart);
    std::wstring port;
    if (!ZRUtils::SplitHostPort(out.address, out.host, port) || !IsAcceptableHost(out.host) ||
        !IsAcceptablePort(port))
        return HTTPError_BadLocation;
    if (printerHost && !ZRUtils::EqualsNoCase(WithoutZone(out.host), WithoutZone(*printerHost)))
        return HTTPError_BadLocation;
    return S_OK;
}
}  // namespace

HRESULT SplitRedirectLocation(const std::wstring& location, const std::wstring& requestUri, const std::wstring& zone,
                              const std::wstring& printerHost, RedirectTarget& target)
{
    const size_t uriSlash = requestUri.find(L'/');
    if (uriSlash == std::wstring::npos || printerHost.empty()) return HTTPError_BadLocation;
    AbsoluteLocation parts;
    const HRESULT hr = SplitAbsolute(location, &printerHost, parts);
    if (FAILED(hr)) return hr;
    std::wstring address = parts.address;
    if (ZRUtils::IsIPv6Literal(parts.host) && !zone.empty()) {
        std::wstring host, port;
        ZRUtils::SplitHostPort(address, host, port);
        address = L"[" + WithoutZone(host) + zone + L"]:" + port;
    }
    target.secure = parts.secure;
    target.address = address;
    target.uri =
        parts.pathStart == std::wstring::npos ? requestUri.substr(uriSlash) : parts.rest.substr(parts.pathStart);
    return S_OK;
}

HRESULT CheckPrinterLocation(const std::wstring& location, IDeviceConnection* printer)
{
    if (location.empty() || HasControlCharacter(location)) return HTTPError_BadLocation;
    // A path on the printer itself; "//" would begin another host's name.
    if (location.front() == L'/') return location.compare(0, 2, L"//") == 0 ? HTTPError_BadLocation : S_OK;
    const wchar_t* address = printer ? printer->GetAddress() : nullptr;
    const std::wstring host = address ? address : L"";
    AbsoluteLocation parts;
    return SplitAbsolute(location, host.empty() ? nullptr : &host, parts);
}

bool IsRequestTargetClean(const std::wstring& target)
{
    return !HasControlCharacter(target);
}

}  // namespace ZRIOStack
