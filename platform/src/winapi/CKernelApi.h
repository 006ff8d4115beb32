// The kernel facade's implementation: forwards to the kernel-object layer.
// GetProcessId, GetProductInfo and GetUserGeoID are looked up by name in the
// C library on first use (through the facade's own LoadLibraryW and
// GetProcAddress, so a derived test class can supply them); until found
// they answer 0 with ERROR_CALL_NOT_IMPLEMENTED and the next call looks again.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/winapi/IKernelApi.h"

namespace ZRWinApi {

// Concrete IKernelApi. The single instance is created constant-initialised in CKernelApi.cpp and
// published through g_pKernelApi.
class CKernelApi : public IKernelApi {
public:
    // Must stay constexpr so the cpp file's constinit instance compiles. Every member below has a
    // constant default (once_flag, null atomics).
    constexpr CKernelApi() = default;
    // Frees the library loaded by SystemModule, if any.
    ~CKernelApi() override;

    // Also the loader used by SystemModule for the late-resolved calls.
    HMODULE LoadLibraryW(LPCWSTR fileName) override;
    BOOL FreeLibrary(HMODULE module) override;
    // Also the lookup used by ResolveLate.
    FARPROC GetProcAddress(HMODULE module, LPCSTR procName) override;
    DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) override;
    DWORD GetCurrentThreadId() override;
    BOOL CloseHandle(HANDLE handle) override;
    DWORD GetTickCount() override;
    DWORD GetCoarseTickCount() override;
    DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) override;
    HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                        LPVOID parameter, DWORD creationFlags, LPDWORD threadId) override;
    std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                                  unsigned initFlag, unsigned* threadId) override;
    BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) override;
    HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) override;
    HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) override;
    BOOL ResetEvent(HANDLE event) override;
    BOOL SetEvent(HANDLE event) override;
    DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) override;
    void GetLocalTime(LPSYSTEMTIME time) override;
    void GetSystemTime(LPSYSTEMTIME time) override;
    // Resolved by name on first use; see ResolveLate.
    DWORD GetProcessId(HANDLE process) override;
    HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) override;
    HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) override;
    BOOL ReleaseMutex(HANDLE mutex) override;
    LPWSTR GetCommandLineW() override;
    BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) override;
    HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                       DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) override;
    DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) override;
    void InitializeCriticalSection(LPCRITICAL_SECTION section) override;
    void DeleteCriticalSection(LPCRITICAL_SECTION section) override;
    void EnterCriticalSection(LPCRITICAL_SECTION section) override;
    void LeaveCriticalSection(LPCRITICAL_SECTION section) override;
    BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) override;
    DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) override;
    // Resolved by name on first use; returns FALSE while unavailable.
    BOOL GetProductInfo(DWORD osMajor, DWORD osMinor, DWORD spMajor, DWORD spMinor, LPDWORD productType) override;
    int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                            int wideCount) override;
    int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                            int multiByteCount, LPCSTR defaultChar, BOOL* usedDefaultChar) override;
    BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                   LPOVERLAPPED overlapped) override;
    // Resolved by name on first use; returns 0 while unavailable.
    GEOID GetUserGeoID(GEOCLASS geoClass) override;
    void Sleep(DWORD milliseconds) override;
    HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) override;
    HLOCAL LocalFree(HLOCAL memory) override;
    HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) override;
    HGLOBAL GlobalFree(HGLOBAL memory) override;
    DWORD GetCurrentProcessId() override;
    // Answers from a signal-0 probe; pid 0 and pids above INT_MAX are reported as not running.
    BOOL ProcessRuns(DWORD processId) override;
    BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                     LPFILETIME lastWriteTime) override;
    // ui language
    LANGID GetUserDefaultUILanguage() override;
    // system version (utils)
    BOOL GetVersionExW(LPOSVERSIONINFOW info) override;
    BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask) override;
    // descriptor-relative files (kernel/FilesAt.cpp)
    int OpenFolder(LPCWSTR path) override;
    int OpenFolderAt(int folder, LPCSTR name) override;
    BOOL CreateFolderAt(int folder, LPCSTR name) override;
    int OpenFileAt(int folder, LPCSTR name, DWORD desiredAccess, DWORD creationDisposition) override;
    BOOL ReadDescriptor(int fd, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) override;
    BOOL WriteDescriptor(int fd, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) override;
    BOOL CloseDescriptor(int fd) override;
    BOOL GetFileStatusAt(int folder, LPCSTR name, FILE_STATUS* status) override;
    BOOL RestrictFolderToOwner(int folder) override;
    BOOL ListFolder(int folder, std::vector<std::string>* names) override;
    BOOL MoveFileAt(int fromFolder, LPCSTR fromName, int toFolder, LPCSTR toName) override;
    BOOL DeleteFileAt(int folder, LPCSTR name) override;
    BOOL RemoveFolderAt(int folder, LPCSTR name) override;
    BOOL ReadLinkAt(int folder, LPCSTR name, std::string* target) override;
    int PollDescriptor(int fd, short events, DWORD milliseconds, short* returnedEvents) override;
    BOOL LockDescriptor(int fd, DWORD milliseconds) override;
    BOOL SyncDescriptor(int fd) override;
    BOOL ResetPrinterChannel(int fd) override;
    // files by handle
    BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) override;

private:
    // One cached entry point per late-resolved operation.
    enum LateSlot { SlotGetProcessId, SlotGetProductInfo, SlotGetUserGeoID, SlotCount };
    // Cached lookup of one late entry point; see the cpp file for its retry and error rules.
    FARPROC ResolveLate(LateSlot slot);
    // Loads the library once and returns the handle, or null if the load failed.
    HMODULE SystemModule();

    // Guards the single load in SystemModule. A failed load still counts as done.
    std::once_flag m_moduleOnce;
    // Atomic because ResolveLate reads it without a lock and the destructor swaps it out.
    std::atomic<HMODULE> m_module{nullptr};
    // Null means not yet found. Each slot is written with the same value by any thread that
    // resolves it, so a plain store suffices.
    std::atomic<FARPROC> m_late[SlotCount] = {};
};

}  // namespace ZRWinApi
