/*
 * Wide-string helpers for ASCII-only case-insensitive comparison, prefix and suffix tests, GUID
 * parsing and formatting, substring replacement, URL and hex encoding, port parsing, host/port
 * splitting, and shape checks for IPv4 and IPv6 literals. Case folding touches only A–Z, so
 * letters outside ASCII compare by their raw code. UrlEncode hands characters above 0xFF to
 * WideToUtf8. The literal checks look only at characters and separators, and IsIPv6Literal passes
 * an embedded dotted tail to IsIPv4Tail.
 */
#include "platform/utils/StringHelpers.h"

#include <cwchar>

#include "platform/utils/StringUtils.h"

namespace ZRUtils {

namespace {

// Only A–Z are lowered, so EqualsNoCase(L"Ä", L"ä") is false.
wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsAsciiAlpha(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// wcsnicmp over `count` characters.
int CompareFolded(const wchar_t* a, const wchar_t* b, size_t count)
{
    // No stop at a terminator: both buffers must hold `count` characters, which is why callers
    // pass a size no larger than either string. The result is the sign of the first differing
    // folded pair.
    for (size_t i = 0; i < count; ++i) {
        const wchar_t ca = FoldAscii(a[i]);
        const wchar_t cb = FoldAscii(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

void AppendHexByte(std::wstring& out, unsigned byte)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    // Emits the low 8 bits as two uppercase hex digits: 0x2F gives "2F", and 0x12F also gives
    // "2F".
    out.push_back(digits[(byte >> 4) & 0xF]);
    out.push_back(digits[byte & 0xF]);
}

// Decimal digits with exactly three dots, each dot after a digit.
bool IsIPv4Tail(const std::wstring& text, size_t start)
{
    int dots = 0;
    // Only the shape is checked: digit runs are not limited in length or value, and a dot at
    // `start` or after another dot fails.
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] == L'.') {
            if (i == start || !IsAsciiDigit(text[i - 1])) return false;
            ++dots;
        } else if (!IsAsciiDigit(text[i])) {
            return false;
        }
    }
    return dots == 3;
}

}  // namespace

bool EqualsNoCase(const std::wstring& text, const std::wstring& other)
{
    // Sizes are compared first so that CompareFolded never reads past the shorter string.
    return text.size() == other.size() && CompareFolded(text.c_str(), other.c_str(), text.size()) == 0;
}

int CompareNoCase(const std::wstring& text, const std::wstring& other)
{
    const size_t common = std::min(text.size(), other.size());
    // The common prefix is compared folded; if it matches, the shorter string sorts first, so
    // "abc" against "ABCD" gives -1.
    if (const int result = CompareFolded(text.c_str(), other.c_str(), common)) return result;
    if (text.size() == other.size()) return 0;
    return text.size() < other.size() ? -1 : 1;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix)
{
    // The size test runs before the subtraction, which would otherwise wrap. An empty suffix
    // always matches.
    return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StringToGuid(const std::wstring& text, GUID& guid)
{
    if (text.empty()) return false;
    unsigned int data1 = 0, data2 = 0, data3 = 0, b[8] = {};
    const int fields = std::swscanf(text.c_str(), L"{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data1, &data2, &data3,
                                    &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    // swscanf returns how many fields it converted; fewer than 11 means the text stopped matching
    // before the last byte of Data4, and `guid` is left untouched.
    if (fields != 11) return false;
    guid.Data1 = data1;
    guid.Data2 = static_cast<std::uint16_t>(data2);
    guid.Data3 = static_cast<std::uint16_t>(data3);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(b[i]);
    return true;
}

bool GetUsbPrintInterfaceGuidString(std::wstring& text)
{
    static const GUID usbPrint = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
    const GUID& g = usbPrint;
    // Writes the braced, uppercase form that StringToGuid reads back.
    text = FormatW(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                   g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return true;
}

std::wstring ReplaceAll(const std::wstring& text, const std::wstring& find, const std::wstring& replacement)
{
    // An empty `find` returns the text unchanged; without this, find would match at `from` each
    // time and the loop would never advance.
    if (find.empty()) return text;
    std::wstring result;
    size_t from = 0;
    for (size_t at = text.find(find); at != std::wstring::npos; at = text.find(find, from)) {
        result.append(text, from, at - from).append(replacement);
        // The search resumes after each match, so inserted text is never searched again:
        // ReplaceAll(L"aaa", L"aa", L"a") gives L"aa".
        from = at + find.size();
    }
    return result.append(text, from, std::wstring::npos);
}

bool IsHexDigit(wchar_t c)
{
    return IsAsciiDigit(c) || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

std::wstring UrlEncode(const std::wstring& text)
{
    // Letters, digits and these eight marks pass unchanged; everything else is percent-escaped, so
    // a space becomes "%20".
    static const std::wstring kept = L"-_.!*'()";
    std::wstring result;
    for (wchar_t c : text) {
        if (IsAsciiDigit(c) || IsAsciiAlpha(c) || kept.find(c) != std::wstring::npos) {
            result.push_back(c);
        } else if (static_cast<std::uint32_t>(c) <= 0xFF) {
            result.push_back(L'%');
            AppendHexByte(result, static_cast<unsigned>(c));
        } else {
            // Beyond Latin-1 the low byte alone would name another character.
            for (unsigned char byte : WideToUtf8(std::wstring_view(&c, 1))) {
                result.push_back(L'%');
                AppendHexByte(result, byte);
            }
        }
    }
    return result;
}

std::wstring HexEncode(const std::wstring& text)
{
    std::wstring result;
    result.reserve(text.size() * 2);
    // Only the low byte of each character is kept, so L"A€" gives "41AC".
    for (wchar_t c : text) AppendHexByte(result, static_cast<unsigned>(c) & 0xFF);
    return result;
}

bool ParsePortNumber(const std::wstring& text, unsigned short& port)
{
    // Five digits at most, so `value` cannot overflow before the range check. "00080" gives 80,
    // while "65536", signs and spaces are rejected.
    if (text.empty() || text.size() > 5) return false;
    unsigned long value = 0;
    for (const wchar_t c : text) {
        if (!IsAsciiDigit(c)) return false;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
    }
    if (value > 65535) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

bool SplitHostPort(const std::wstring& text, std::wstring& host, std::wstring& port)
{
    // The first ':' or '.' chooses the form, and text with neither (L"printer") returns false.
    // With a dot first, L"host.lan:9100" gives "host.lan" and "9100".
    const size_t first = text.find_first_of(L":.");
    if (first == std::wstring::npos) return false;
    if (text[first] == L'.') {
        const size_t colon = text.find(L':', first);
        if (colon != std::wstring::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        } else {
            host = text;
            port.clear();
        }
        return true;
    }
    // With a colon first, only bracketed text yields a port: L"[fe80::1]:9100" gives "fe80::1" and
    // "9100". Anything between ']' and the colon is dropped.
    if (!text.empty() && text[0] == L'[') {
        const size_t close = text.find(L']');
        if (close == std::wstring::npos) return false;
        host = text.substr(1, close - 1);
        const size_t colon = text.find(L':', close);
        port = colon != std::wstring::npos ? text.substr(colon + 1) : std::wstring();
        return true;
    }
    // Colon-first text without brackets stays whole with no port, so both L"fe80::1" and
    // L"name:9100" become the host.
    host = text;
    port.clear();
    return true;
}

bool IsIPv6Literal(const std::wstring& text)
{
    if (text.empty()) return false;
    int colons = 0;
    int doubleColons = 0;
    bool failed = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L':') {
            ++colons;
            // The second colon of each "::" pair counts as one double colon, so L"::1" has one and
            // L"1:::2" has two, which fails.
            if (colons >= 2 && i > 0 && text[i - 1] == L':' && ++doubleColons > 1) failed = true;
            const size_t next = text.find_first_of(L":.", i + 1);
            if (next != std::wstring::npos && text[next] == L'.') return IsIPv4Tail(text, i + 1) && !failed;
        } else if (c == L'/' || c == L'%') {
            // A '/' or '%' suffix must be all digits, so L"fe80::1%12" passes.
            for (size_t j = i + 1; j < text.size(); ++j)
                if (!IsAsciiDigit(text[j])) failed = true;
            break;
        } else if (!IsHexDigit(c)) {
            failed = true;
        }
    }
    // Two to seven colons: L"::1" has 2 and L"1:2:3:4:5:6:7:8" has 7.
    return colons >= 2 && colons <= 7 && doubleColons <= 1 && !failed;
}

bool IsIPv4Literal(const std::wstring& text)
{
    unsigned int a = 0, b = 0, c = 0, d = 0, port = 0;
    wchar_t separator = 0, trailing = 0;
    const int fields =
        std::swscanf(text.c_str(), L"%3u.%3u.%3u.%3u%lc%u%lc", &a, &b, &c, &d, &separator, &port, &trailing);
    if (fields != 4 && !(fields == 6 && separator == L':')) return false;
    return a <= 255 && b <= 255 && c <= 255 && d <= 255 && (fields == 4 || port < 65536);
}

bool IsAscii(const std::wstring& text)
{
    // Empty text is not ASCII, as IsHexString also rejects empty text.
    if (text.empty()) return false;
    for (wchar_t c : text)
        if (static_cast<std::uint32_t>(c) > 0x7F) return false;
    return true;
}

bool IsHexString(const std::wstring& text)
{
    if (text.empty()) return false;
    for (wchar_t c : text)
        if (!IsHexDigit(c)) return false;
    return true;
}

}  // namespace ZRUtils
