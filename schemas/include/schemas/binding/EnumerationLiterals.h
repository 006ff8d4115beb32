// The enumeration literals of one simple type, in schema order, with a
// lookup by the text of a document. Generated types make one per type for
// the whole process (GetEnumerationValues()); it is read-only after that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZRXmlBinding {

class EnumerationLiterals : public std::vector<std::wstring> {
public:
    explicit EnumerationLiterals(std::vector<std::wstring> literals);

    // 0-based position of the first literal equal to the UTF-8 text read as
    // wide text (ZRUtils::Utf8ToWide), -1 when none is.
    int Find(std::string_view utf8) const;

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t position = -1;  // -1: empty
    };
    // Open addressing over the ASCII literals, each at its first position;
    // a power of two slots, at most half of them used.
    std::vector<Slot> m_slots;
    std::vector<std::string> m_ascii;  // by position; empty for the others
};

}  // namespace ZRXmlBinding
