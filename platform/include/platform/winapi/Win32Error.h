// errno -> Win32 error code, the one translation every Linux-backed facade
// uses so nothing above a facade sees errno.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRWinApi {

DWORD Win32ErrorFromErrno(int error);
// Sets the thread's last error from errno (or from `error`).
void SetLastErrorFromErrno();
void SetLastErrorFromErrno(int error);
// The cause of the thread's last error in words, for messages to a person:
// the system's text of the errno behind it when a facade set it from one
// ("Is a directory" says more than the ERROR_ACCESS_DENIED it maps to),
// otherwise the Win32 error's message, otherwise its number.
std::string LastErrorText();

}  // namespace ZRWinApi
