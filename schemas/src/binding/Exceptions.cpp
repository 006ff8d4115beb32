/*
 * Exception keeps its wide message and gives runtime_error a UTF-8 copy; ComError describes its
 * HRESULT in hex.
 */
#include "schemas/binding/Exceptions.h"

#include <cstdio>

#include "platform/utils/StringUtils.h"

namespace ZRXmlBinding {

Exception::Exception(const std::wstring& message)
    : std::runtime_error(ZRUtils::WideToUtf8(message)), m_message(message)
{
}

namespace {
std::string DescribeCode(HRESULT code)
{
    char text[32];
    // Always eight hex digits: code 5 gives "COM error 0x00000005".
    std::snprintf(text, sizeof(text), "COM error 0x%08X", static_cast<unsigned>(code));
    return text;
}
}  // namespace

ComError::ComError(HRESULT code) : std::runtime_error(DescribeCode(code)), m_code(code) {}

}  // namespace ZRXmlBinding
