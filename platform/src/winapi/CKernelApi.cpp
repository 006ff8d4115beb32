/*
 * Implements the kernel facade that the rest of the program reaches through g_pKernelApi. Most
 * members forward unchanged to the same-named functions in the ZRWinApi namespace. GetProcessId,
 * GetProductInfo and GetUserGeoID instead go through ResolveLate, which loads one library once
 * through SystemModule and caches each looked-up entry point in its own atomic slot. ProcessRuns
 * answers from the kernel directly with a signal-0 probe. The library handle lives until the
 * static facade is destroyed.
 */
#include "winapi/CKernelApi.h"

#include <signal.h>

#include <cerrno>
#include <climits>

#include "platform/utils/SystemVersion.h"  // system version (utils)
#include "platform/utils/UiLanguage.h"     // ui language
#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {

namespace {
// Constant-initialised, so the facade is usable by every static initialiser
// whatever the order in which translation units start.
constinit CKernelApi s_kernelApi;

// The library whose late-resolved entry points the facade looks up.
constexpr const wchar_t* kSystemLibrary = L"libc.so.6";
// Indexed by LateSlot, so the order here must match SlotGetProcessId, SlotGetProductInfo,
// SlotGetUserGeoID in the header; adding a slot means adding its name here at the same position.
constexpr const char* kLateNames[] = {"GetProcessId", "GetProductInfo", "GetUserGeoID"};
}  // namespace

// The address of a static object is itself a constant, so this pointer is valid during any other
// unit's dynamic initialisation.
IKernelApi* g_pKernelApi = &s_kernelApi;

// Runs when the static facade is destroyed at exit.
CKernelApi::~CKernelApi()
{
    // The exchange leaves null behind, so the handle is released at most once. SystemModule will
    // not reload it, because its once_flag has already fired.
    HMODULE module = m_module.exchange(nullptr);
    if (module) ZRWinApi::FreeLibrary(module);
}

// Returns the cached library handle, loading it on the first call through the virtual
// LoadLibraryW. A failed load stores null, and call_once does not run the lambda again, so every
// later call also returns null.
HMODULE CKernelApi::SystemModule()
{
    // Loaded on first use rather than by the constructor, which must stay
    // constant so that the facade exists before any initialiser runs.
    std::call_once(m_moduleOnce, [this] { m_module = LoadLibraryW(kSystemLibrary); });
    // Read from the atomic, so callers on other threads see the handle the once-call stored.
    return m_module;
}

// Returns the cached entry point for slot, or looks it up in the system module on a miss. Returns
// null and sets ERROR_CALL_NOT_IMPLEMENTED when the module or the name is missing. The slot must
// be below SlotCount, because it indexes both m_late and kLateNames.
FARPROC CKernelApi::ResolveLate(LateSlot slot)
{
    // Two threads resolving together store the same answer, so no lock.
    FARPROC entry = m_late[slot].load();
    // Fast path: once a non-null entry is cached, no module work happens again.
    if (entry) return entry;
    HMODULE module = SystemModule();
    // Without a module nothing is stored, and each call repeats the (null) module lookup.
    if (module) {
        entry = GetProcAddress(module, kLateNames[slot]);
        // A null result is stored as well, which leaves the slot unresolved, so the next call
        // searches again.
        m_late[slot].store(entry);
    }
    // The error is set on every failed call, not just the first, so callers can always check
    // GetLastError after a 0 result.
    if (!entry) ZRWinApi::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return entry;
}

// Late-resolved; when the entry point is unavailable it returns 0 with ERROR_CALL_NOT_IMPLEMENTED.
DWORD CKernelApi::GetProcessId(HANDLE process)
{
    FARPROC entry = ResolveLate(SlotGetProcessId);
    // The cast assumes the looked-up symbol really has the signature DWORD(HANDLE); a mismatch
    // here is undefined behaviour.
    return entry ? reinterpret_cast<DWORD (*)(HANDLE)>(entry)(process) : 0;
}

// Late-resolved like GetProcessId; when unavailable it returns FALSE and leaves productType
// untouched.
BOOL CKernelApi::GetProductInfo(DWORD osMajor, DWORD osMinor, DWORD spMajor, DWORD spMinor, LPDWORD productType)
{
    FARPROC entry = ResolveLate(SlotGetProductInfo);
    return entry ? reinterpret_cast<BOOL (*)(DWORD, DWORD, DWORD, DWORD, LPDWORD)>(entry)(osMajor, osMinor, spMajor,
                                                                                          spMinor, productType)
                 : FALSE;
}

// Late-resolved; when unavailable it returns 0, with the error set by ResolveLate.
GEOID CKernelApi::GetUserGeoID(GEOCLASS geoClass)
{
    FARPROC entry = ResolveLate(SlotGetUserGeoID);
    return entry ? reinterpret_cast<GEOID (*)(GEOCLASS)>(entry)(geoClass) : 0;
}

// Virtual, and used by SystemModule, so a derived class that overrides it changes which module the
// late-resolved calls search.
HMODULE CKernelApi::LoadLibraryW(LPCWSTR fileName)
{
    return ZRWinApi::LoadLibraryW(fileName);
}
BOOL CKernelApi::FreeLibrary(HMODULE module)
{
    return ZRWinApi::FreeLibrary(module);
}
// Virtual, and used by ResolveLate for every name lookup.
FARPROC CKernelApi::GetProcAddress(HMODULE module, LPCSTR procName)
{
    return ZRWinApi::GetProcAddress(module, procName);
}
DWORD CKernelApi::GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    return ZRWinApi::GetModuleFileNameW(module, fileName, size);
}
DWORD CKernelApi::GetCurrentThreadId()
{
    return ZRWinApi::GetCurrentThreadId();
}
BOOL CKernelApi::CloseHandle(HANDLE handle)
{
    return ZRWinApi::CloseHandle(handle);
}
DWORD CKernelApi::GetTickCount()
{
    return ZRWinApi::GetTickCount();
}
// Forwards to a separate coarse clock in the kernel layer; GetTickCount is not used here.
DWORD CKernelApi::GetCoarseTickCount()
{
    return ZRWinApi::GetCoarseTickCount();
}
DWORD CKernelApi::GetTempPathW(DWORD bufferLength, LPWSTR buffer)
{
    return ZRWinApi::GetTempPathW(bufferLength, buffer);
}
HANDLE CKernelApi::CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                LPVOID parameter, DWORD creationFlags, LPDWORD threadId)
{
    return ZRWinApi::CreateThread(attributes, stackSize, start, parameter, creationFlags, threadId);
}
std::uintptr_t CKernelApi::_beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*),
                                          void* argument, unsigned initFlag, unsigned* threadId)
{
    return ZRWinApi::_beginthreadex(security, stackSize, start, argument, initFlag, threadId);
}
BOOL CKernelApi::GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    return ZRWinApi::GetExitCodeThread(thread, exitCode);
}
HANDLE CKernelApi::CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    return ZRWinApi::CreateEventW(attributes, manualReset, initialState, name);
}
HANDLE CKernelApi::OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name)
{
    return ZRWinApi::OpenEventW(desiredAccess, inheritHandle, name);
}
BOOL CKernelApi::ResetEvent(HANDLE event)
{
    return ZRWinApi::ResetEvent(event);
}
BOOL CKernelApi::SetEvent(HANDLE event)
{
    return ZRWinApi::SetEvent(event);
}
DWORD CKernelApi::WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return ZRWinApi::WaitForSingleObject(handle, milliseconds);
}
void CKernelApi::GetLocalTime(LPSYSTEMTIME time)
{
    ZRWinApi::GetLocalTime(time);
}
void CKernelApi::GetSystemTime(LPSYSTEMTIME time)
{
    ZRWinApi::GetSystemTime(time);
}
HANDLE CKernelApi::CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name)
{
    return ZRWinApi::CreateMutexW(attributes, initialOwner, name);
}
HANDLE CKernelApi::OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name)
{
    return ZRWinApi::OpenMutexW(desiredAccess, inheritHandle, name);
}
BOOL CKernelApi::ReleaseMutex(HANDLE mutex)
{
    return ZRWinApi::ReleaseMutex(mutex);
}
LPWSTR CKernelApi::GetCommandLineW()
{
    return ZRWinApi::GetCommandLineW();
}
BOOL CKernelApi::GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    return ZRWinApi::GetFileSizeEx(file, size);
}
HANDLE CKernelApi::CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                               LPSECURITY_ATTRIBUTES attributes, DWORD creationDisposition, DWORD flagsAndAttributes,
                               HANDLE templateFile)
{
    return ZRWinApi::CreateFileW(fileName, desiredAccess, shareMode, attributes, creationDisposition,
                                 flagsAndAttributes, templateFile);
}
DWORD CKernelApi::GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    return ZRWinApi::GetEnvironmentVariableW(name, buffer, size);
}
void CKernelApi::InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    ZRWinApi::InitializeCriticalSection(section);
}
void CKernelApi::DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    ZRWinApi::DeleteCriticalSection(section);
}
void CKernelApi::EnterCriticalSection(LPCRITICAL_SECTION section)
{
    ZRWinApi::EnterCriticalSection(section);
}
void CKernelApi::LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    ZRWinApi::LeaveCriticalSection(section);
}
BOOL CKernelApi::TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return ZRWinApi::TryEnterCriticalSection(section);
}
DWORD CKernelApi::WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return ZRWinApi::WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}
int CKernelApi::MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                                    int wideCount)
{
    return ZRWinApi::MultiByteToWideChar(codePage, flags, multiByte, multiByteCount, wide, wideCount);
}
int CKernelApi::WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                    int multiByteCount, LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    return ZRWinApi::WideCharToMultiByte(codePage, flags, wide, wideCount, multiByte, multiByteCount, defaultChar,
                                         usedDefaultChar);
}
BOOL CKernelApi::WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                           LPOVERLAPPED overlapped)
{
    return ZRWinApi::WriteFile(file, buffer, bytesToWrite, bytesWritten, overlapped);
}
BOOL CKernelApi::ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    return ZRWinApi::ReadFile(file, buffer, bytesToRead, bytesRead, overlapped);
}
void CKernelApi::Sleep(DWORD milliseconds)
{
    ZRWinApi::Sleep(milliseconds);
}
HLOCAL CKernelApi::LocalAlloc(UINT flags, SIZE_T bytes)
{
    return ZRWinApi::LocalAlloc(flags, bytes);
}
HLOCAL CKernelApi::LocalFree(HLOCAL memory)
{
    return ZRWinApi::LocalFree(memory);
}
HGLOBAL CKernelApi::GlobalAlloc(UINT flags, SIZE_T bytes)
{
    return ZRWinApi::GlobalAlloc(flags, bytes);
}
HGLOBAL CKernelApi::GlobalFree(HGLOBAL memory)
{
    return ZRWinApi::GlobalFree(memory);
}
DWORD CKernelApi::GetCurrentProcessId()
{
    return ZRWinApi::GetCurrentProcessId();
}
// A pid of 0 or one above INT_MAX is rejected first. kill with 0 targets the caller's process
// group, and a value such as 0xFFFFFFFF would cast to pid_t -1, which addresses every process the
// caller may signal.
BOOL CKernelApi::ProcessRuns(DWORD processId)
{
    if (processId == 0 || processId > static_cast<DWORD>(INT_MAX)) return FALSE;
    // Signal 0 checks without signalling; EPERM: it runs, as another user's.
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}
BOOL CKernelApi::GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                             LPFILETIME lastWriteTime)
{
    return ZRWinApi::GetFileTime(file, creationTime, lastAccessTime, lastWriteTime);
}

// ui language
LANGID CKernelApi::GetUserDefaultUILanguage()
{
    // Taken from the locale utilities rather than the kernel-object layer.
    return ZRUtils::GetLocaleUiLanguage();
}

// system version (utils)
BOOL CKernelApi::GetVersionExW(LPOSVERSIONINFOW info)
{
    // Forwarded, like VerifyVersionInfoW, to the system-version support in the kernel layer.
    return ZRWinApi::GetVersionExW(info);
}
BOOL CKernelApi::VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask)
{
    return ZRWinApi::VerifyVersionInfoW(info, typeMask, conditionMask);
}

}  // namespace ZRWinApi
