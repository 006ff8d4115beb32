// The enumeration literals of one simple type, in schema order, with a
// lookup by the text of a document. Generated types make one per type for
// the whole process (GetEnumerationValues()); it is read-only after that.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ZRXmlBinding {

class EnumerationLiterals : public std::vector<std::wstring> {
public:
    explicit EnumerationLiterals(std::vector<std::wstring> literals);

    // 0-based position of the first literal equal to the UTF-8 text read as
    // wide text (ZRUtils::Utf8ToWide), -1 when none is.
    int Find(std::string_view utf8) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    // The ASCII literals by their bytes, each at its first position.
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_asciiPositions;
};

}  // namespace ZRXmlBinding
