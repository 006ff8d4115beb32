// Text from outside (a printer, a file) made safe for one line of a log.
#pragma once

#include <string>
#include <string_view>

namespace ZRUtils {

// C0 and C1 control characters (line breaks and tabs included).
constexpr bool IsControlCharacter(wchar_t c)
{
    const auto code = static_cast<char32_t>(c);
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Line breaks and other control characters become visible escapes
// (backslash-r, backslash-n, \xNN, \u2028 and \u2029), so the text cannot end
// its line and forge the next. Tabs and everything else stay as they are.
std::wstring EscapeControlCharacters(std::wstring_view text);

}  // namespace ZRUtils
