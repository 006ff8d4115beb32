// Wide-string helpers: comparison, replacement, GUID text, URL and hex
// encoding, address literals. Pure functions, safe on any thread; none
// throws. "Without regard to case" folds ASCII letters only.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRUtils {

// Same length and equal without regard to case.
bool EqualsNoCase(const std::wstring& text, const std::wstring& other);
// Compares the common length without regard to case; when equal, the
// shorter text is the smaller.
int CompareNoCase(const std::wstring& text, const std::wstring& other);
// Case-sensitive; false when the suffix/prefix is longer than the text.
bool EndsWith(const std::wstring& text, const std::wstring& suffix);
bool StartsWith(const std::wstring& text, const std::wstring& prefix);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in any case).
bool StringToGuid(const std::wstring& text, GUID& guid);
// The device-interface class of USB printers, upper-case, in braces.
bool GetUsbPrintInterfaceGuidString(std::wstring& text);

// Every occurrence of `find`, left to right without overlap, replaced; an
// empty `find` leaves the text unchanged.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& find, const std::wstring& replacement);

bool IsHexDigit(wchar_t c);
// ASCII letters and digits and -_.!*'() stay; every other character up to
// U+00FF becomes "%XX" of its code; a character above U+00FF becomes the
// "%XX" of each of its UTF-8 bytes.
std::wstring UrlEncode(const std::wstring& text);
// Two upper-case hex digits of the low byte of every character.
std::wstring HexEncode(const std::wstring& text);

// "[v6]:port", "v4:port", "name.domain:port", a bare v6 address or a dotted
// name. False (outputs untouched) when the text has neither "." nor ":".
bool SplitHostPort(const std::wstring& text, std::wstring& host, std::wstring& port);
// A port of one to five decimal digits, at most 65535 (no sign, no blank).
// False (port untouched) for anything else.
bool ParsePortNumber(const std::wstring& text, unsigned short& port);
// An IPv6 address, optionally with an embedded IPv4 tail, a numeric zone
// index ("%12") or a prefix length ("/64").
bool IsIPv6Literal(const std::wstring& text);
// "a.b.c.d" or "a.b.c.d:port" with bytes up to 255 and the port below 65536.
bool IsIPv4Literal(const std::wstring& text);

// Not empty and every character ASCII / a hex digit.
bool IsAscii(const std::wstring& text);
bool IsHexString(const std::wstring& text);

}  // namespace ZRUtils
