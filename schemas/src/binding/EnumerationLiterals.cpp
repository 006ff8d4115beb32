#include "schemas/binding/EnumerationLiterals.h"

#include <algorithm>

#include "platform/utils/StringUtils.h"

namespace ZRXmlBinding {
namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; });
}

}  // namespace

EnumerationLiterals::EnumerationLiterals(std::vector<std::wstring> literals)
    : std::vector<std::wstring>(std::move(literals))
{
    for (std::size_t i = 0; i < size(); ++i) {
        const std::wstring& literal = (*this)[i];
        if (IsAscii(literal))
            m_asciiPositions.emplace(std::string(literal.begin(), literal.end()), static_cast<int>(i));
    }
}

int EnumerationLiterals::Find(std::string_view utf8) const
{
    // ASCII text reads as the same characters, so it can only equal an ASCII
    // literal, byte for byte.
    if (IsAscii(utf8)) {
        const auto it = m_asciiPositions.find(utf8);
        return it == m_asciiPositions.end() ? -1 : it->second;
    }
    // Other text compares as it reads, invalid sequences included.
    const std::wstring wide = ZRUtils::Utf8ToWide(utf8);
    const auto it = std::find(begin(), end(), wide);
    return it == end() ? -1 : static_cast<int>(it - begin());
}

}  // namespace ZRXmlBinding
