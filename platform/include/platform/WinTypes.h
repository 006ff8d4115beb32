// The Windows data types, result codes and constants that Tessfold's code uses,
// defined once for Linux. Only what some component needs lives here; add a
// constant next to its kin when a component first uses it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types --------------------------------------------------------
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using ULONG = std::uint32_t;  // 32 bits as on Windows, not the LP64 long
using LONG = std::int32_t;
using INT = int;
using BOOL = int;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using WCHAR = wchar_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using HRESULT = std::int32_t;
using LANGID = std::uint16_t;
using LCID = std::uint32_t;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPDWORD = DWORD*;

// Opaque handle of the platform layer's kernel-object table (see
// platform/winapi). Null and INVALID_HANDLE_VALUE mean "no object".
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using HWND = void*;
using HKEY = void*;

// The -1 goes through intptr_t first, so it is sign-extended to a pointer with every bit set,
// whatever the pointer width.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

#ifndef TRUE
// Guarded so that a definition from another header wins and the macro is not redefined.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A wait time with all 32 bits set means no time limit.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr int MAX_PATH = 260;

// ---- Result codes -------------------------------------------------------
constexpr bool SUCCEEDED(HRESULT hr)
{
    // Any non-negative code is a success, so S_FALSE (1) also passes. Codes with the top bit set
    // are negative once stored in the signed 32-bit HRESULT, and they fail.
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}
constexpr HRESULT MakeHResult(std::uint32_t value)
{
    // Unsigned literals above 0x7FFFFFFF become negative here. For example, 0x80004005u turns into
    // a negative HRESULT, which FAILED then reports.
    return static_cast<HRESULT>(value);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);

constexpr std::uint32_t FACILITY_WIN32 = 7;
// The HRESULT that carries a Win32 error code (HRESULT_FROM_WIN32).
constexpr HRESULT HResultFromWin32(DWORD error)
{
    // Zero stays S_OK, and a value already negative as an HRESULT passes through unchanged. Any
    // other value keeps its low 16 bits under facility 7 with the severity bit set. For example,
    // ERROR_ACCESS_DENIED (5) gives 0x80070005, the same value as E_ACCESSDENIED.
    return static_cast<HRESULT>(error) <= 0
               ? static_cast<HRESULT>(error)
               : MakeHResult((error & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}
#define HRESULT_FROM_WIN32(e) HResultFromWin32(static_cast<DWORD>(e))
constexpr DWORD HResultCode(HRESULT hr)
{
    // Answers the low 16 bits, which is the inverse of HResultFromWin32 for Win32 codes. For
    // example, E_INVALIDARG 0x80070057 gives 0x57, which is ERROR_INVALID_PARAMETER (87).
    return static_cast<DWORD>(hr) & 0xFFFFu;
}
constexpr DWORD HResultFacility(HRESULT hr)
{
    // Answers bits 16 to 28, below the severity bit. For example, E_ACCESSDENIED gives 7
    // (FACILITY_WIN32), and 0x83E8FFFE gives 0x3E8.
    return (static_cast<DWORD>(hr) >> 16) & 0x1FFFu;
}

// ---- Win32 error codes (thread last error) ------------------------------
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
// WAIT_TIMEOUT is also a result of the wait functions, next to the WAIT_ values below.
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr DWORD ERROR_TIMEOUT = 1460;

// ---- Waits ------------------------------------------------------------
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
// WAIT_ABANDONED has the same value as WAIT_ABANDONED_0, the abandon result for the first handle
// of a multi-object wait.
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
constexpr DWORD WAIT_IO_COMPLETION = 0x000000C0u;
// WAIT_FAILED has the same bit pattern as INFINITE, all ones.
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// ---- Language identifiers -------------------------------------------------
constexpr LANGID MakeLangId(WORD primary, WORD sub)
{
    // The primary language takes the low 10 bits and the sublanguage the bits above. Nothing is
    // masked, so a primary above 0x3FF spills into the sublanguage bits. For example, primary 0x09
    // and sub 0x01 give 0x0409.
    return static_cast<LANGID>((sub << 10) | primary);
}
constexpr WORD PrimaryLangId(LANGID id)
{
    // Answers the low 10 bits, so 0x0409 gives 0x09.
    return id & 0x3FF;
}
constexpr WORD SubLangId(LANGID id)
{
    // Answers the bits above the low 10, so 0x0409 gives 0x01.
    return id >> 10;
}

// ---- Time ------------------------------------------------------------------
struct FILETIME {
    // The low and high halves of one 64-bit time value, kept as two 32-bit fields.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// As in Win32, the caller fills nLength with the structure's size.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// ---- GUIDs (string helpers) ------------------------------------------------
struct GUID {
    // 16 bytes: one 32-bit field, two 16-bit fields and eight single bytes.
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

// ---- System version (GetVersionExW, VerifyVersionInfoW) ----------------------
struct OSVERSIONINFOW {
    // As in Win32, the caller sets this size to tell whether it passes the base structure or the
    // EX form.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
// The EX form derives from the base, so an EX pointer converts to LPOSVERSIONINFOW without a cast.
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
// These masks are single bits, so several fields can be ORed into one mask.
constexpr DWORD VER_MINORVERSION = 0x01;
constexpr DWORD VER_MAJORVERSION = 0x02;
constexpr DWORD VER_BUILDNUMBER = 0x04;
constexpr DWORD VER_PLATFORMID = 0x08;
constexpr DWORD VER_SERVICEPACKMINOR = 0x10;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x20;
// These are comparison operators for a single version field.
constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;
// Kept with the version helpers, where a version check that fails reports it.
constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
