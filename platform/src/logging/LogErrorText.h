// Error text of a result code for the trace log.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRLogging {

// "[Err: 0x%08X] " and the code's message; for a code without message,
// ", [GLE: 0x%08X] %s " with the lookup's own error and its message.
// Empty for 0.
std::wstring FormatErrorText(DWORD code);

// The message text of a Win32 error or HRESULT (ending in "\r\n"), as the
// system's message table gives it; false with `lookupError` set when none.
bool LookupMessage(DWORD code, std::wstring& message, DWORD& lookupError);

}  // namespace ZRLogging
