// Checks of the operating-system version, through the kernel facade
// (GetVersionExW, VerifyVersionInfoW), so a test can fake the system.
//
// On Linux the kernel facade reports Windows NT 6.3 (8.1), build 9600,
// without service pack: the newest Windows generation whose behaviour the
// program distinguishes, so every check below answers true.
#pragma once

#include "platform/WinTypes.h"

namespace ZRUtils {

// VerifyVersionInfoW: major 6, minor 3, service pack 0, each greater or equal.
bool IsWindows81OrLater();
// 8.1 or later, else an NT platform above 6, or 6 with a minor version not 0.
bool IsWindows7OrLater();
// 8.1 or later, else an NT platform with a major version above 5.
bool IsWindowsVistaOrLater();

// Adds `condition` for the fields of `typeMask` to a condition mask (three
// bits per field, in the order of the VER_ field bits).
ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);

}  // namespace ZRUtils

namespace ZRWinApi {

// The system functions the kernel facade forwards to on Linux. Major, minor
// and service-pack versions are compared as one ordered value, with the
// condition of the highest field requested, as Windows does.
BOOL GetVersionExW(LPOSVERSIONINFOW info);
BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask);

}  // namespace ZRWinApi
