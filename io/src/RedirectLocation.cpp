#include "RedirectLocation.h"

#include "io/IOErrors.h"
#include "platform/utils/StringHelpers.h"

namespace ZRIOStack {

namespace {
constexpr unsigned long RawPrintPort = 9100;

bool HasControlCharacter(const std::wstring& text)
{
    for (const wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029) return true;
    }
    return false;
}

// An empty port (the connection's default) or 1 to 5 digits naming a port
// other than the raw print port. Anything else could reach that port
// through the resolver's own reading (leading zeros, signs, blanks, values
// above 65535 cut to 16 bits).
bool IsAcceptablePort(const std::wstring& port)
{
    if (port.empty()) return true;
    if (port.size() > 5) return false;
    unsigned long value = 0;
    for (const wchar_t c : port) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
    }
    return value >= 1 && value <= 65535 && value != RawPrintPort;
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
}  // namespace

HRESULT SplitRedirectLocation(const std::wstring& location, const std::wstring& requestUri, const std::wstring& zone,
                              RedirectTarget& target)
{
    const size_t slashes = location.find(L"//");
    const size_t uriSlash = requestUri.find(L'/');
    if (uriSlash == std::wstring::npos || slashes == std::wstring::npos) return HTTPError_BadLocation;
    if (HasControlCharacter(location)) return HTTPError_BadLocation;
    const std::wstring scheme = location.substr(0, slashes);
    const bool secure = ZRUtils::EqualsNoCase(scheme, L"https:");
    if (!secure && !ZRUtils::EqualsNoCase(scheme, L"http:")) return HTTPError_BadLocation;

    const std::wstring rest = location.substr(slashes + 2);
    const size_t pathStart = rest.find(L'/');
    std::wstring address = rest.substr(0, pathStart);
    std::wstring host, port;
    if (!ZRUtils::SplitHostPort(address, host, port) || !IsAcceptableHost(host) || !IsAcceptablePort(port))
        return HTTPError_BadLocation;
    if (ZRUtils::IsIPv6Literal(host) && !zone.empty()) {
        const size_t percent = host.find(L'%');
        if (percent != std::wstring::npos) host.erase(percent);
        address = L"[" + host + zone + L"]:" + port;
    }
    target.secure = secure;
    target.address = address;
    target.uri = pathStart == std::wstring::npos ? requestUri.substr(uriSlash) : rest.substr(pathStart);
    return S_OK;
}

}  // namespace ZRIOStack
