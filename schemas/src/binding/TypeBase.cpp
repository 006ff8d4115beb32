#include "schemas/binding/TypeBase.h"

#include <limits>

#include "Dom.h"
#include "platform/utils/StringUtils.h"

namespace ZRXmlBinding {
namespace {

// Most integer texts are a few plain digits: those are read here, without
// the wide copy; every other form goes through the Parse functions, which
// own the rules and the errors. Leading and trailing XML space does not count.
bool ReadPlainDigits(std::string_view text, std::uint64_t& value)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // 19 digits never overflow 64 bits.
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// The value of plain digits up to max, else the Parse function's result.
template <class Int>
Int ReadInteger(const ValueTypeBase& value, Int (*parse)(const std::wstring&))
{
    std::string scratch;
    std::uint64_t digits = 0;
    if (ReadPlainDigits(value.GetValueUtf8(scratch), digits) &&
        digits <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
        return static_cast<Int>(digits);
    return parse(value.GetValue());
}

}  // namespace

std::wstring ValueTypeBase::GetValue() const
{
    std::string scratch;
    return ZRUtils::Utf8ToWide(GetValueUtf8(scratch));
}

std::string_view ValueTypeBase::GetValueUtf8(std::string& scratch) const
{
    return Dom::TextView(Dom::RequireNode(m_node), scratch);
}

void ValueTypeBase::SetValue(const std::wstring& value)
{
    Dom::ReplaceText(m_node, ZRUtils::WideToUtf8(value));
}

bool ValueTypeBase::GetBooleanValue() const
{
    return ParseBoolean(GetValue());
}
std::int32_t ValueTypeBase::GetIntValue() const
{
    return ReadInteger(*this, &ParseInt);
}
std::uint32_t ValueTypeBase::GetUnsignedIntValue() const
{
    return ReadInteger(*this, &ParseUnsignedInt);
}
std::int64_t ValueTypeBase::GetLongValue() const
{
    return ReadInteger(*this, &ParseLong);
}
std::uint64_t ValueTypeBase::GetIntegerValue() const
{
    return ReadInteger(*this, &ParseUnsignedLong);
}
double ValueTypeBase::GetDoubleValue() const
{
    return ParseDouble(GetValue());
}
DateTime ValueTypeBase::GetDateTimeValue() const
{
    return ParseDateTime(GetValue());
}
std::vector<std::uint8_t> ValueTypeBase::GetBinaryValue() const
{
    return ParseHexBinary(GetValue());
}

void ValueTypeBase::SetUnsignedIntValue(std::uint32_t value)
{
    SetValue(std::to_wstring(value));
}
void ValueTypeBase::SetIntegerValue(std::int64_t value)
{
    SetValue(std::to_wstring(value));
}
void ValueTypeBase::SetBinaryValue(const std::vector<std::uint8_t>& value)
{
    SetValue(FormatHexBinary(value));
}

int ValueTypeBase::FindEnumIndex(const EnumerationLiterals& literals) const
{
    std::string scratch;
    return literals.Find(GetValueUtf8(scratch));
}

}  // namespace ZRXmlBinding
