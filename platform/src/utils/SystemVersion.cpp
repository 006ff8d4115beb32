/*
 * Operating-system version checks made through the kernel API object, together with ZRWinApi
 * versions of GetVersionExW and VerifyVersionInfoW that always report version 6.3, build 9600, as
 * an NT workstation with no service pack. VerSetConditionMask packs one 3-bit condition per field
 * bit, and ConditionOf reads it back at the same position. IsWindows7OrLater and
 * IsWindowsVistaOrLater first try the 6.3 comparison, then fall back to the numbers from
 * GetVersionExW.
 */
#include "platform/utils/SystemVersion.h"

#include <cwchar>

#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRUtils {

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition)
{
    // Type bit i owns mask bits 3*i to 3*i+2; its old condition is cleared before the new one, cut
    // to 3 bits, is written. For example, type bit 1 uses mask bits 3–5.
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (typeMask & (1u << bit)) {
            conditionMask &= ~(ULONGLONG{7} << (3 * bit));
            conditionMask |= ULONGLONG{condition & 7u} << (3 * bit);
        }
    }
    return conditionMask;
}

bool IsWindows81OrLater()
{
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = 6;
    info.dwMinorVersion = 3;
    info.wServicePackMajor = 0;
    const DWORD fields = VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR;
    // One condition covers all three fields, which VerifyVersionInfoW compares as a single ordered
    // version: at least 6.3 with service pack 0.
    const ULONGLONG conditions = VerSetConditionMask(0, fields, VER_GREATER_EQUAL);
    return ZRWinApi::g_pKernelApi->VerifyVersionInfoW(&info, fields, conditions) != FALSE;
}

namespace {

bool GetVersion(OSVERSIONINFOW& info)
{
    info = OSVERSIONINFOW{};
    info.dwOSVersionInfoSize = sizeof(info);
    return ZRWinApi::g_pKernelApi->GetVersionExW(&info) != FALSE;
}

}  // namespace

bool IsWindows7OrLater()
{
    if (IsWindows81OrLater()) return true;
    OSVERSIONINFOW info;
    return GetVersion(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           (info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion != 0));
}

bool IsWindowsVistaOrLater()
{
    if (IsWindows81OrLater()) return true;
    OSVERSIONINFOW info;
    return GetVersion(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 5;
}

}  // namespace ZRUtils

namespace ZRWinApi {

namespace {

constexpr DWORD ReportedMajor = 6;
constexpr DWORD ReportedMinor = 3;
constexpr DWORD ReportedBuild = 9600;

bool Holds(BYTE condition, long long difference)
{
    switch (condition) {
    case VER_EQUAL: return difference == 0;
    case VER_GREATER: return difference > 0;
    case VER_GREATER_EQUAL: return difference >= 0;
    case VER_LESS: return difference < 0;
    case VER_LESS_EQUAL: return difference <= 0;
    default: return false;
    }
}

BYTE ConditionOf(ULONGLONG conditionMask, DWORD field)
{
    unsigned bit = 0;
    while ((field >> bit) != 1) ++bit;
    return static_cast<BYTE>((conditionMask >> (3 * bit)) & 7);
}

}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info)
{
    // Only the two known structure sizes are accepted.
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = ReportedMajor;
    info->dwMinorVersion = ReportedMinor;
    info->dwBuildNumber = ReportedBuild;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = L'\0';
    // The extended fields are written only when the caller declared the extended size.
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
        auto* ex = static_cast<OSVERSIONINFOEXW*>(info);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = 1;  // workstation
        ex->wReserved = 0;
    }
    return TRUE;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask)
{
    if (info == nullptr || typeMask == 0 || conditionMask == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool holds = true;
    // Major, minor and service-pack versions form one ordered value; the
    // condition of the highest field given applies to it.
    const DWORD ordered[] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR};
    // The reported service pack is always 0.0.
    const long long actual[] = {ReportedMajor, ReportedMinor, 0, 0};
    const long long wanted[] = {info->dwMajorVersion, info->dwMinorVersion, info->wServicePackMajor,
                                info->wServicePackMinor};
    BYTE condition = 0;
    long long difference = 0;
    for (int i = 0; i < 4; ++i) {
        if ((typeMask & ordered[i]) == 0) continue;
        // The condition comes from the highest field given, and the difference from the first
        // field that differs. For a wanted 6.1 with GREATER_EQUAL, the major difference is 0 and
        // the minor difference is 2, so it holds; for a wanted 10.0, the difference is -4 and it
        // fails.
        if (condition == 0) condition = ConditionOf(conditionMask, ordered[i]);
        if (difference == 0) difference = actual[i] - wanted[i];
    }
    if (condition != 0) holds = Holds(condition, difference);
    // Build number and platform are each tested on their own, with their own condition.
    if (holds && (typeMask & VER_BUILDNUMBER))
        holds = Holds(ConditionOf(conditionMask, VER_BUILDNUMBER),
                      static_cast<long long>(ReportedBuild) - info->dwBuildNumber);
    if (holds && (typeMask & VER_PLATFORMID))
        holds = Holds(ConditionOf(conditionMask, VER_PLATFORMID),
                      static_cast<long long>(VER_PLATFORM_WIN32_NT) - info->dwPlatformId);
    if (!holds) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

}  // namespace ZRWinApi
