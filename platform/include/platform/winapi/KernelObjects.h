// The kernel-object layer: the Linux implementation of the kernel services
// behind the kernel facade (IKernelApi). Components call these through
// g_pKernelApi; the few that call the system directly (command queues, the
// discovery library, the connection base) use these free functions.
//
// Handles index a process-wide object table. Every function leaves its
// failure in the calling thread's last error (GetLastError), never errno.
// All functions are safe to call from any thread.
//
// Named objects: a name starting with "Global\" or "Local\" (or any other
// name) is machine-wide for the user: its existence is a shared flock on a
// lock file in the per-user runtime folder ($XDG_RUNTIME_DIR/tessfold, else
// /dev/shm/tessfold-<uid>, else /tmp/tessfold-<uid>; mode 0700, owned by us,
// not a symlink), so access is limited to the user that runs the program
// whatever security attributes the caller passes. Named mutexes are owned
// machine-wide (an exclusive flock); the lock of a process that dies while
// owning one is released by the kernel and the next owner anywhere gets
// WAIT_ABANDONED. Named events share only their existence between processes
// (CreateEventW of an existing name reports ERROR_ALREADY_EXISTS); their
// signalled state is per process.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/winapi/KernelTypes.h"

namespace ZRWinApi {

// ---- Last error (thread-local) ---------------------------------------------
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Handles and waits -----------------------------------------------------
BOOL CloseHandle(HANDLE handle);
// Any number of handles (no 64-handle limit). waitAll: every object at once.
// Events, semaphores, mutexes and threads are waitable; file handles are not
// (ERROR_INVALID_HANDLE).
// Results: WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT, WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// ---- Events, semaphores, mutexes ------------------------------------------
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// ---- Threads -------------------------------------------------------------
// The handle is signalled when the start routine returns (the mutexes it
// still owns abandoned first). A thread started without a stack size gets
// 256 KiB and is reused: after its start it waits up to 2 s to run another
// one, which finds the same thread id and every thread_local value except
// the platform's own per-thread state (last error, COM apartment, sockets
// error, exception translator); docs/ARCHITECTURE.md has the rules. A
// thread with a stack size of its own ends after its start.
// CREATE_SUSPENDED is not supported (ERROR_NOT_SUPPORTED).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// As CreateThread; answers the handle as a number, 0 on failure.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                              unsigned initFlag, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// ---- Critical sections -----------------------------------------------------
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

// ---- Time ------------------------------------------------------------------
// Milliseconds of CLOCK_MONOTONIC, wrapping at 2^32.
DWORD GetTickCount();
// The same from CLOCK_MONOTONIC_COARSE: steps of the kernel's tick (a few
// milliseconds, finer than the Windows counter's), read without a clock access.
DWORD GetCoarseTickCount();
void Sleep(DWORD milliseconds);
void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);

// ---- Files -----------------------------------------------------------------
// fd-backed handles. Transfers are synchronous: an overlapped record gives
// the offset and is completed before the call returns (its event set).
// Sharing modes are not enforced. CREATE_ALWAYS / OPEN_ALWAYS of an existing
// file succeed with last error ERROR_ALREADY_EXISTS. A regular file opened
// for reading alone without write sharing is read ahead in blocks, so small
// reads in a row cost no system call each.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// Creation time is the status-change time (Linux keeps no birth time here).
BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime);

// ---- Modules -------------------------------------------------------------
// dlopen (RTLD_NOW | RTLD_NODELETE), dlclose, dlsym. A null module in
// GetModuleFileNameW means the executable (/proc/self/exe).
HMODULE LoadLibraryW(LPCWSTR fileName);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// ---- Process environment ---------------------------------------------------
// The process's arguments joined into one line, quoted so that the usual
// command-line splitting gives them back.
LPWSTR GetCommandLineW();
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// $TMPDIR or /tmp, with a trailing "/".
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);

// ---- Memory and text -------------------------------------------------------
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL memory);
// CP_UTF8, CP_ACP (UTF-8 on Linux) and 1252.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide, int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

}  // namespace ZRWinApi
