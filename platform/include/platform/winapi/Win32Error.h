// errno -> Win32 error code, the one translation every Linux-backed facade
// uses so nothing above a facade sees errno.
#pragma once

#include "platform/WinTypes.h"

namespace ZRWinApi {

DWORD Win32ErrorFromErrno(int error);
// Sets the thread's last error from errno (or from `error`).
void SetLastErrorFromErrno();
void SetLastErrorFromErrno(int error);

}  // namespace ZRWinApi
