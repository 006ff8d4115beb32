#include "schemas/binding/EnumerationLiterals.h"

#include <algorithm>
#include <cstring>

#include "platform/utils/StringHelpers.h"
#include "platform/utils/StringUtils.h"

namespace ZRXmlBinding {
namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint64_t Load(const char* bytes, std::size_t count)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, std::min<std::size_t>(count, sizeof value));
    return value;
}

// Literals are short names: their length and first and last eight bytes
// tell them apart well enough, and equal hashes are compared in full.
std::uint32_t Hash(std::string_view text)
{
    const std::uint64_t head = Load(text.data(), text.size());
    const std::uint64_t tail = text.size() > 8 ? Load(text.data() + text.size() - 8, 8) : 0;
    std::uint64_t h = (head * 0x9E3779B97F4A7C15ULL) ^ ((tail + text.size()) * 0xC2B2AE3D27D4EB4FULL);
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

EnumerationLiterals::EnumerationLiterals(std::vector<std::wstring> literals)
    : std::vector<std::wstring>(std::move(literals)), m_ascii(size())
{
    std::size_t slots = 4;
    while (slots < 2 * size()) slots *= 2;
    m_slots.resize(slots);
    for (std::size_t i = 0; i < size(); ++i) {
        const std::wstring& literal = (*this)[i];
        if (!literal.empty() && !ZRUtils::IsAscii(literal)) continue;
        m_ascii[i].assign(literal.begin(), literal.end());
        if (Find(m_ascii[i]) >= 0) continue;  // a repeated literal keeps its first position
        const std::uint32_t hash = Hash(m_ascii[i]);
        std::size_t at = hash & (slots - 1);
        while (m_slots[at].position >= 0) at = (at + 1) & (slots - 1);
        m_slots[at] = {hash, static_cast<std::int32_t>(i)};
    }
}

int EnumerationLiterals::Find(std::string_view utf8) const
{
    // Text equal to an ASCII literal byte for byte reads as that literal.
    const std::uint32_t hash = Hash(utf8);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask; m_slots[at].position >= 0; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.hash == hash && m_ascii[static_cast<std::size_t>(slot.position)] == utf8) return slot.position;
    }
    // Other ASCII text reads as the same characters: it equals no literal.
    if (IsAscii(utf8)) return -1;
    // The rest compares as it reads, invalid sequences included.
    const std::wstring wide = ZRUtils::Utf8ToWide(utf8);
    const auto it = std::find(begin(), end(), wide);
    return it == end() ? -1 : static_cast<int>(it - begin());
}

}  // namespace ZRXmlBinding
