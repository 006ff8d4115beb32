// The kernel facade: one virtual operation per kernel service the program
// calls, reached through ZRWinApi::g_pKernelApi. Each operation takes the
// arguments of the system function of the same name and answers its result;
// failures are left in the thread's last error. Safe on any thread.
//
// Test doubles derive from CKernelApiWrapper and override what they need;
// CScopedApi (ScopedApi.h) installs one for a scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    // The tick count for periods of many milliseconds, where being a few
    // milliseconds late does not matter (the trace's settings poll): the
    // real facade reads a cheaper clock of coarser steps.
    virtual DWORD GetCoarseTickCount() { return GetTickCount(); }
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
    // Sleep(0) yields. From 1000 ms on, before sleeping, the calling thread
    // (not the main thread) gives back its stack pages below the caller's
    // frame, one page kept: they read as zero when touched again, so no
    // code may keep data below its own frame across the call (only dead
    // stack is there). Test doubles need not do this.
    virtual void Sleep(DWORD milliseconds) = 0;
    // memory
    virtual HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) = 0;
    virtual HLOCAL LocalFree(HLOCAL memory) = 0;
    virtual HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) = 0;
    virtual HGLOBAL GlobalFree(HGLOBAL memory) = 0;
    virtual DWORD GetCurrentProcessId() = 0;
    // Whether a process of that id runs (another user's too, though it may
    // not be signalled). No Windows counterpart.
    virtual BOOL ProcessRuns(DWORD processId) = 0;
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

    // descriptor-relative files (the document cache): a walk that can
    // neither leave its start folder nor follow a link. No Windows
    // counterpart. `name` is one path component (UTF-8 bytes, no "/"); a
    // component that is a symbolic link is refused, never followed
    // (ERROR_CANT_RESOLVE_FILENAME). Descriptors answer -1 on failure.
    // A trusted start folder by its full path (links in it are followed).
    virtual int OpenFolder(LPCWSTR path) = 0;
    virtual int OpenFolderAt(int folder, LPCSTR name) = 0;
    // Mode 0700; FALSE with ERROR_ALREADY_EXISTS when the name exists.
    virtual BOOL CreateFolderAt(int folder, LPCSTR name) = 0;
    // OPEN_EXISTING, CREATE_NEW or OPEN_ALWAYS (created with mode 0600). Never
    // blocks on a pipe or device. FILE_APPEND_DATA without GENERIC_WRITE:
    // every write goes to the file's end.
    virtual int OpenFileAt(int folder, LPCSTR name, DWORD desiredAccess, DWORD creationDisposition) = 0;
    // One read (0 bytes at the end) and a whole write. On a non-blocking
    // descriptor that is not ready both answer FALSE with ERROR_IO_PENDING,
    // a write after the bytes it moved (in *bytesWritten).
    virtual BOOL ReadDescriptor(int fd, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) = 0;
    virtual BOOL WriteDescriptor(int fd, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) = 0;
    // FALSE when the close reports a failure (the descriptor is gone anyway).
    virtual BOOL CloseDescriptor(int fd) = 0;
    // `name` null: the descriptor itself.
    virtual BOOL GetFileStatusAt(int folder, LPCSTR name, FILE_STATUS* status) = 0;
    // Mode 0700: only the owner may enter the folder.
    virtual BOOL RestrictFolderToOwner(int folder) = 0;
    // The entries of a folder, "." and ".." left out.
    virtual BOOL ListFolder(int folder, std::vector<std::string>* names) = 0;
    // Replaces an existing target.
    virtual BOOL MoveFileAt(int fromFolder, LPCSTR fromName, int toFolder, LPCSTR toName) = 0;
    virtual BOOL DeleteFileAt(int folder, LPCSTR name) = 0;
    // The folder must be empty.
    virtual BOOL RemoveFolderAt(int folder, LPCSTR name) = 0;
    // The text of the symbolic link `name` (the device tree's driver links).
    virtual BOOL ReadLinkAt(int folder, LPCSTR name, std::string* target) = 0;
    // Waits up to `milliseconds` (INFINITE: no limit) for `events` (poll's
    // POLLIN, POLLOUT ...) on a descriptor (the printer channel): > 0 ready,
    // the events in *returnedEvents; 0 time-out; < 0 failed (last error).
    // An interrupted wait is resumed.
    virtual int PollDescriptor(int fd, short events, DWORD milliseconds, short* returnedEvents) = 0;
    // Waits for the exclusive lock of an open file, shared with every process
    // that locks the same file; it goes when the descriptor is closed. Fails
    // with ERROR_TIMEOUT when another holds it for `milliseconds` (INFINITE:
    // waits as long as it takes).
    virtual BOOL LockDescriptor(int fd, DWORD milliseconds) = 0;
    // Waits until what was written to the descriptor (a file, or a folder's
    // entries) is on the disk.
    virtual BOOL SyncDescriptor(int fd) = 0;
    // The printer class's soft reset on a printer channel (usblp): the
    // printer drops what it holds of the job, so a cut transfer is not
    // taken for a whole one. FALSE with the last error when the channel is
    // not a printer-class one or the printer refuses.
    virtual BOOL ResetPrinterChannel(int fd) = 0;

    // files by handle (the device tree's attributes and rule files): a
    // regular file is read up to the count or its end, a device or pipe
    // answers what one read brings.
    virtual BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                          LPOVERLAPPED overlapped) = 0;
};

// The process-wide kernel facade (a CKernelApi created before main).
extern IKernelApi* g_pKernelApi;

}  // namespace ZRWinApi
