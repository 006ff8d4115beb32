// The kernel facade: one virtual operation per kernel service the program
// calls, reached through ZRWinApi::g_pKernelApi. Each operation takes the
// arguments of the system function of the same name and answers its result;
// failures are left in the thread's last error. Safe on any thread.
//
// Test doubles derive from CKernelApiWrapper and override what they need;
// CScopedApi (ScopedApi.h) installs one for a scope.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/winapi/KernelTypes.h"

namespace ZRWinApi {

using GEOCLASS = DWORD;
constexpr GEOCLASS GEOCLASS_NATION = 16;

class IKernelApi {
public:
    virtual ~IKernelApi() = default;

    // modules
    virtual HMODULE LoadLibraryW(LPCWSTR fileName) = 0;
    virtual BOOL FreeLibrary(HMODULE module) = 0;
    virtual FARPROC GetProcAddress(HMODULE module, LPCSTR procName) = 0;
    virtual DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) = 0;
    // threads and handles
    virtual DWORD GetCurrentThreadId() = 0;
    virtual BOOL CloseHandle(HANDLE handle) = 0;
    virtual DWORD GetTickCount() = 0;
    virtual DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) = 0;
    virtual HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                LPVOID parameter, DWORD creationFlags, LPDWORD threadId) = 0;
    virtual std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*),
                                          void* argument, unsigned initFlag, unsigned* threadId) = 0;
    virtual BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) = 0;
    // events and waits
    virtual HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                LPCWSTR name) = 0;
    virtual HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) = 0;
    virtual BOOL ResetEvent(HANDLE event) = 0;
    virtual BOOL SetEvent(HANDLE event) = 0;
    virtual DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) = 0;
    // time
    virtual void GetLocalTime(LPSYSTEMTIME time) = 0;
    virtual void GetSystemTime(LPSYSTEMTIME time) = 0;
    // resolved on first use; answer 0 with last error ERROR_CALL_NOT_IMPLEMENTED
    // when the entry point is missing
    virtual DWORD GetProcessId(HANDLE process) = 0;
    // mutexes
    virtual HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) = 0;
    virtual HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) = 0;
    virtual BOOL ReleaseMutex(HANDLE mutex) = 0;
    // process and files
    virtual LPWSTR GetCommandLineW() = 0;
    virtual BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) = 0;
    virtual HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                               LPSECURITY_ATTRIBUTES attributes, DWORD creationDisposition, DWORD flagsAndAttributes,
                               HANDLE templateFile) = 0;
    virtual DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) = 0;
    // critical sections
    virtual void InitializeCriticalSection(LPCRITICAL_SECTION section) = 0;
    virtual void DeleteCriticalSection(LPCRITICAL_SECTION section) = 0;
    virtual void EnterCriticalSection(LPCRITICAL_SECTION section) = 0;
    virtual void LeaveCriticalSection(LPCRITICAL_SECTION section) = 0;
    virtual BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) = 0;
    virtual DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) = 0;
    // resolved on first use, as GetProcessId
    virtual BOOL GetProductInfo(DWORD osMajor, DWORD osMinor, DWORD spMajor, DWORD spMinor, LPDWORD productType) = 0;
    // text
    virtual int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                                    int wideCount) = 0;
    virtual int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                    int multiByteCount, LPCSTR defaultChar, BOOL* usedDefaultChar) = 0;
    virtual BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                           LPOVERLAPPED overlapped) = 0;
    // resolved on first use, as GetProcessId
    virtual GEOID GetUserGeoID(GEOCLASS geoClass) = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
    // memory
    virtual HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) = 0;
    virtual HLOCAL LocalFree(HLOCAL memory) = 0;
    virtual HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) = 0;
    virtual HGLOBAL GlobalFree(HGLOBAL memory) = 0;
    virtual DWORD GetCurrentProcessId() = 0;
    virtual BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                             LPFILETIME lastWriteTime) = 0;

    // Operations added by other areas go below, in a block per area.

    // ui language: the user's default user-interface language (on Linux from
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG; see platform/utils/UiLanguage.h)
    virtual LANGID GetUserDefaultUILanguage() = 0;

    // system version (utils): on Linux Windows NT 6.3 build 9600 is reported
    // (see platform/utils/SystemVersion.h)
    virtual BOOL GetVersionExW(LPOSVERSIONINFOW info) = 0;
    virtual BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask) = 0;
};

// The process-wide kernel facade (a CKernelApi created before main).
extern IKernelApi* g_pKernelApi;

}  // namespace ZRWinApi
