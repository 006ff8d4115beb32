// Text from outside (a printer, a file) made safe for one line of a log.
#pragma once

#include <string>
#include <string_view>

namespace ZRUtils {

// Line breaks and other control characters become visible escapes
// (backslash-r, backslash-n, \xNN, \u2028 and \u2029), so the text cannot end
// its line and forge the next. Tabs and everything else stay as they are.
std::wstring EscapeControlCharacters(std::wstring_view text);

}  // namespace ZRUtils
