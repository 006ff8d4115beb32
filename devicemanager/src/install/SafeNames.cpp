/*
 * Reduces supplied texts to names drawn from a limited character set, and turns numeric address
 * texts into canonical form and a socket URI on port 9100.
 */
#include "install/SafeNames.h"

#include <arpa/inet.h>

#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"

namespace ZRDeviceManager {

bool IsSafeNameChar(wchar_t c, bool first)
{
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return true;
    if (c == L'-' || c == L'_') return true;
    return c == L'.' && !first;
}

bool IsBidiControl(wchar_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::wstring SafeName(const std::wstring& text, size_t maxLength)
{
    std::wstring out;
    for (wchar_t c : text) {
        // Checked before appending, so the result is at most maxLength characters; dropped
        // controls use none of that length.
        if (out.size() >= maxLength) break;
        if (IsBidiControl(c)) continue;  // it only reorders what is shown
        // The first flag follows out.empty(), so dropped bidirectional controls do not count:
        // "../a b" becomes "_._a_b", since only the leading dot is replaced.
        out += IsSafeNameChar(c, out.empty()) ? c : L'_';
    }
    // A name of nothing but replacements carries no information.
    if (out.find_first_not_of(L'_') == std::wstring::npos) out.clear();
    return out;
}

bool NumericAddress(const std::wstring& text, std::wstring& address, bool& ipv6)
{
    // More than 64 characters or an embedded NUL is refused before any parsing.
    if (text.empty() || text.size() > 64 || text.find(L'\0') != std::wstring::npos) return false;
    std::wstring host = text, port;
    if (!ZRUtils::IsIPv6Literal(text) && !ZRUtils::SplitHostPort(text, host, port)) return false;
    if (host.size() > 2 && host.front() == L'[' && host.back() == L']') host = host.substr(1, host.size() - 2);
    const std::string narrow = ZRUtils::WideToUtf8(host);
    unsigned char binary[16];
    char canonical[64];
    // IPv4 is tried before IPv6, and inet_ntop writes the canonical form, so a host of
    // 2001:DB8:0:0:0:0:0:1 is returned as 2001:db8::1.
    for (int family : {AF_INET, AF_INET6}) {
        if (::inet_pton(family, narrow.c_str(), binary) != 1) continue;
        if (!::inet_ntop(family, binary, canonical, sizeof(canonical))) return false;
        address = ZRUtils::Utf8ToWide(canonical);
        ipv6 = family == AF_INET6;
        return true;
    }
    return false;
}

std::wstring SocketDeviceUri(const std::wstring& addressText)
{
    std::wstring address;
    bool ipv6 = false;
    if (!NumericAddress(addressText, address, ipv6)) return {};
    return L"socket://" + (ipv6 ? L"[" + address + L"]" : address) + L":9100";
}

}  // namespace ZRDeviceManager
