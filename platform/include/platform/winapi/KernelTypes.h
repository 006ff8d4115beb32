// Types and constants of the kernel facade and the kernel-object layer
// (threads, waits, files, critical sections, modules).
#pragma once

#include "platform/WinTypes.h"

#include <mutex>

using FARPROC = void (*)();
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using HLOCAL = void*;
using HGLOBAL = void*;
using GEOID = LONG;
using LPSYSTEMTIME = SYSTEMTIME*;
using LPFILETIME = FILETIME*;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

// Overlapped transfer record. The file objects of the kernel-object layer
// take its offset and complete the transfer at once (event set).
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// A recursive lock owned by the thread that entered it. Initialize and
// Delete are kept for the callers' symmetry; the lock itself lives in the
// structure, so an uninitialised section is still safe to enter.
struct CRITICAL_SECTION {
    std::recursive_mutex lock;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;  // the Windows limit; our waits take any count

// Access rights of kernel objects (accepted and ignored: the per-user
// runtime folder decides who may use a named object).
constexpr DWORD SYNCHRONIZE = 0x00100000u;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002u;
constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003u;
constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001u;

// CreateFileW
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;
// Without GENERIC_WRITE: every write goes to the end of the file.
constexpr DWORD FILE_APPEND_DATA = 0x4u;
constexpr DWORD FILE_SHARE_READ = 0x1u;
constexpr DWORD FILE_SHARE_WRITE = 0x2u;
constexpr DWORD FILE_SHARE_DELETE = 0x4u;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80u;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

// GetFileStatusAt
enum class FileKind { Regular, Folder, Other };  // Other: links (never followed), devices, pipes, sockets
struct FILE_STATUS {
    FileKind kind;
    BOOL ownedByUser;        // owned by the process's effective user
    LONGLONG lastWriteTime;  // seconds since 1970-01-01 UTC
    ULONGLONG size;          // bytes
    ULONGLONG links;         // names the file has (hard links)
};

// LocalAlloc / GlobalAlloc
constexpr UINT LMEM_FIXED = 0x0000u;
constexpr UINT LMEM_ZEROINIT = 0x0040u;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT GMEM_FIXED = 0x0000u;
constexpr UINT GMEM_ZEROINIT = 0x0040u;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// MultiByteToWideChar / WideCharToMultiByte code pages
constexpr UINT CP_ACP = 0;
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;

constexpr GEOID GEOID_NOT_AVAILABLE = -1;
