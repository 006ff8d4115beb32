#include "schemas/binding/TypeBase.h"

#include "Dom.h"
#include "platform/utils/StringUtils.h"

namespace ZRXmlBinding {

std::wstring ValueTypeBase::GetValue() const
{
    return ZRUtils::Utf8ToWide(Dom::TextOf(Dom::RequireNode(m_node)));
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
    return ParseInt(GetValue());
}
std::uint32_t ValueTypeBase::GetUnsignedIntValue() const
{
    return ParseUnsignedInt(GetValue());
}
std::int64_t ValueTypeBase::GetLongValue() const
{
    return ParseLong(GetValue());
}
std::uint64_t ValueTypeBase::GetIntegerValue() const
{
    return ParseUnsignedLong(GetValue());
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

int ValueTypeBase::FindEnumIndex(const std::vector<std::wstring>& literals) const
{
    const std::wstring text = GetValue();
    for (std::size_t i = 0; i < literals.size(); ++i) {
        if (literals[i] == text) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace ZRXmlBinding
