#include "platform/utils/EscapeText.h"

namespace ZRUtils {

std::wstring EscapeControlCharacters(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        if (c == L'\r') {
            out += L"\\r";
        } else if (c == L'\n') {
            out += L"\\n";
        } else if (IsControlCharacter(c) && c != L'\t') {
            static const wchar_t kHex[] = L"0123456789ABCDEF";
            out += L"\\x";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        } else if (code == 0x2028 || code == 0x2029) {
            out += code == 0x2028 ? L"\\u2028" : L"\\u2029";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace ZRUtils
