// Text conversions and the printf-style formatter every trace and log line
// goes through.
//
// Wide text is std::wstring (UTF-32 on Linux); narrow text is std::string in
// UTF-8 unless a function says otherwise. The trace log file is UTF-16LE and
// HTTP header bytes are code page 1252.
//
// The formats used throughout Tessfold are MSVC's: in a wide format "%s" takes
// a wide string and "%S" a narrow one (the other way round in a narrow format),
// "%hs" is always narrow, "%ls"/"%ws" always wide, "%I64d" is 64-bit, "%ld" and
// "%lu" are 32-bit (LONG/DWORD) and "%p" prints the pointer as upper-case hex
// padded to the pointer's width. FormatW/FormatA read them that way on Linux.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace ZRUtils {

// ---- Conversions ----------------------------------------------------------
// Malformed input never fails the call: invalid sequences become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
// The (text, length or -1) forms: -1 means "up to the terminating NUL"; a
// trailing NUL inside the given length is dropped; null text gives "".
std::string WideToUtf8(const wchar_t* text, int length);
std::wstring Utf8ToWide(const char* text, int length);

// UTF-16 little-endian bytes (no byte-order mark), surrogate pairs above U+FFFF.
std::string WideToUtf16LE(std::wstring_view text);
std::wstring Utf16LEToWide(std::string_view bytes);
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// Code page 1252. Characters that 1252 cannot represent become '?'.
std::string WideToCp1252(std::wstring_view text);
std::wstring Cp1252ToWide(std::string_view bytes);

// ---- Formatting -----------------------------------------------------------
std::wstring FormatW(const wchar_t* format, ...);
std::wstring VFormatW(const wchar_t* format, va_list args);
std::string FormatA(const char* format, ...);
std::string VFormatA(const char* format, va_list args);

}  // namespace ZRUtils
