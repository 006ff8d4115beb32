// Forwarding base of the kernel facade: every operation calls the same
// operation of a target (by default the real facade). A test double derives
// from it and overrides only what it changes.
#pragma once

#include "platform/winapi/IKernelApi.h"

namespace ZRWinApi {

// Each override passes its arguments through unchanged and returns the target's answer as it is,
// so results and the last error come from the target. A derived class that overrides one operation
// still sends every other call to the target. The target may itself be another wrapper, so doubles
// can be stacked, each replacing different operations.
class CKernelApiWrapper : public IKernelApi {
public:
    // The default argument reads g_pKernelApi at each construction, so the wrapper keeps the
    // facade of that moment and a later change to g_pKernelApi does not reach it. explicit stops
    // an IKernelApi pointer from turning into a wrapper by implicit conversion.
    explicit CKernelApiWrapper(IKernelApi* target = g_pKernelApi) : m_target(target) {}

    // Module operations forward independently: a double that replaces LoadLibraryW but not
    // GetProcAddress hands its own modules to the target's GetProcAddress.
    HMODULE LoadLibraryW(LPCWSTR fileName) override { return m_target->LoadLibraryW(fileName); }
    BOOL FreeLibrary(HMODULE module) override { return m_target->FreeLibrary(module); }
    FARPROC GetProcAddress(HMODULE module, LPCSTR procName) override
    {
        return m_target->GetProcAddress(module, procName);
    }
    DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) override
    {
        return m_target->GetModuleFileNameW(module, fileName, size);
    }
    // Thread identity comes from the target, so a double can report a fixed thread id without
    // touching thread creation.
    DWORD GetCurrentThreadId() override { return m_target->GetCurrentThreadId(); }
    BOOL CloseHandle(HANDLE handle) override { return m_target->CloseHandle(handle); }
    // A double that overrides this controls the time seen by callers of the facade; the real
    // facade wraps at 2^32 milliseconds.
    DWORD GetTickCount() override { return m_target->GetTickCount(); }
    DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) override
    {
        return m_target->GetTempPathW(bufferLength, buffer);
    }
    // A double that fakes thread creation must answer handles that the operations it still
    // forwards (waits, CloseHandle, GetExitCodeThread) can take, because those reach the target
    // unchanged.
    HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                        LPVOID parameter, DWORD creationFlags, LPDWORD threadId) override
    {
        return m_target->CreateThread(attributes, stackSize, start, parameter, creationFlags, threadId);
    }
    // Forwarded separately from CreateThread, so overriding CreateThread alone leaves threads
    // started here with the target.
    std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                                  unsigned initFlag, unsigned* threadId) override
    {
        return m_target->_beginthreadex(security, stackSize, start, argument, initFlag, threadId);
    }
    BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) override
    {
        return m_target->GetExitCodeThread(thread, exitCode);
    }
    // The name and the security attributes reach the target unchanged. For the real facade, access
    // to named objects is decided by the per-user runtime folder, not by these attributes.
    HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) override
    {
        return m_target->CreateEventW(attributes, manualReset, initialState, name);
    }
    HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) override
    {
        return m_target->OpenEventW(desiredAccess, inheritHandle, name);
    }
    BOOL ResetEvent(HANDLE event) override { return m_target->ResetEvent(event); }
    BOOL SetEvent(HANDLE event) override { return m_target->SetEvent(event); }
    DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) override
    {
        return m_target->WaitForSingleObject(handle, milliseconds);
    }
    // No result to pass back; the target fills the caller's structure.
    void GetLocalTime(LPSYSTEMTIME time) override { m_target->GetLocalTime(time); }
    void GetSystemTime(LPSYSTEMTIME time) override { m_target->GetSystemTime(time); }
    DWORD GetProcessId(HANDLE process) override { return m_target->GetProcessId(process); }
    HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) override
    {
        return m_target->CreateMutexW(attributes, initialOwner, name);
    }
    HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) override
    {
        return m_target->OpenMutexW(desiredAccess, inheritHandle, name);
    }
    BOOL ReleaseMutex(HANDLE mutex) override { return m_target->ReleaseMutex(mutex); }
    LPWSTR GetCommandLineW() override { return m_target->GetCommandLineW(); }
    BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) override { return m_target->GetFileSizeEx(file, size); }
    HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                       DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) override
    {
        return m_target->CreateFileW(fileName, desiredAccess, shareMode, attributes, creationDisposition,
                                     flagsAndAttributes, templateFile);
    }
    DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) override
    {
        return m_target->GetEnvironmentVariableW(name, buffer, size);
    }
    // The lock lives inside CRITICAL_SECTION, so forwarding these only matters to doubles that
    // watch locking; the section pointer is shared between the caller and the target.
    void InitializeCriticalSection(LPCRITICAL_SECTION section) override
    {
        m_target->InitializeCriticalSection(section);
    }
    void DeleteCriticalSection(LPCRITICAL_SECTION section) override { m_target->DeleteCriticalSection(section); }
    void EnterCriticalSection(LPCRITICAL_SECTION section) override { m_target->EnterCriticalSection(section); }
    void LeaveCriticalSection(LPCRITICAL_SECTION section) override { m_target->LeaveCriticalSection(section); }
    BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) override
    {
        return m_target->TryEnterCriticalSection(section);
    }
    // The handle array and count pass unchanged, so any count the target accepts works here too.
    DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) override
    {
        return m_target->WaitForMultipleObjects(count, handles, waitAll, milliseconds);
    }
    BOOL GetProductInfo(DWORD osMajor, DWORD osMinor, DWORD spMajor, DWORD spMinor, LPDWORD productType) override
    {
        return m_target->GetProductInfo(osMajor, osMinor, spMajor, spMinor, productType);
    }
    int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                            int wideCount) override
    {
        return m_target->MultiByteToWideChar(codePage, flags, multiByte, multiByteCount, wide, wideCount);
    }
    int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                            int multiByteCount, LPCSTR defaultChar, BOOL* usedDefaultChar) override
    {
        return m_target->WideCharToMultiByte(codePage, flags, wide, wideCount, multiByte, multiByteCount, defaultChar,
                                             usedDefaultChar);
    }
    // The overlapped record is the caller's and reaches the target as is; with the real facade it
    // is completed before the call returns.
    BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                   LPOVERLAPPED overlapped) override
    {
        return m_target->WriteFile(file, buffer, bytesToWrite, bytesWritten, overlapped);
    }
    GEOID GetUserGeoID(GEOCLASS geoClass) override { return m_target->GetUserGeoID(geoClass); }
    // Overriding Sleep lets a test skip delays while every other timing operation still reaches
    // the target.
    void Sleep(DWORD milliseconds) override { m_target->Sleep(milliseconds); }
    HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) override { return m_target->LocalAlloc(flags, bytes); }
    HLOCAL LocalFree(HLOCAL memory) override { return m_target->LocalFree(memory); }
    HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) override { return m_target->GlobalAlloc(flags, bytes); }
    HGLOBAL GlobalFree(HGLOBAL memory) override { return m_target->GlobalFree(memory); }
    DWORD GetCurrentProcessId() override { return m_target->GetCurrentProcessId(); }
    // The process id reaches the target as given.
    BOOL ProcessRuns(DWORD processId) override { return m_target->ProcessRuns(processId); }
    BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                     LPFILETIME lastWriteTime) override
    {
        return m_target->GetFileTime(file, creationTime, lastAccessTime, lastWriteTime);
    }

    // Forwarders of the operations added by other areas go below, in the
    // same order as in IKernelApi.

    // ui language
    LANGID GetUserDefaultUILanguage() override { return m_target->GetUserDefaultUILanguage(); }
    // system version (utils)
    BOOL GetVersionExW(LPOSVERSIONINFOW info) override { return m_target->GetVersionExW(info); }
    // The condition mask is passed whole; this wrapper does not interpret it.
    BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask) override
    {
        return m_target->VerifyVersionInfoW(info, typeMask, conditionMask);
    }
    // descriptor-relative files
    int OpenFolder(LPCWSTR path) override { return m_target->OpenFolder(path); }
    // Descriptors are plain ints passed through, so a folder descriptor from one target must be
    // used with the same target's descriptor operations.
    int OpenFolderAt(int folder, LPCSTR name) override { return m_target->OpenFolderAt(folder, name); }
    BOOL CreateFolderAt(int folder, LPCSTR name) override { return m_target->CreateFolderAt(folder, name); }
    int OpenFileAt(int folder, LPCSTR name, DWORD desiredAccess, DWORD creationDisposition) override
    {
        return m_target->OpenFileAt(folder, name, desiredAccess, creationDisposition);
    }
    BOOL ReadDescriptor(int fd, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) override
    {
        return m_target->ReadDescriptor(fd, buffer, bytesToRead, bytesRead);
    }
    BOOL WriteDescriptor(int fd, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) override
    {
        return m_target->WriteDescriptor(fd, buffer, bytesToWrite, bytesWritten);
    }
    BOOL CloseDescriptor(int fd) override { return m_target->CloseDescriptor(fd); }
    BOOL GetFileStatusAt(int folder, LPCSTR name, FILE_STATUS* status) override
    {
        return m_target->GetFileStatusAt(folder, name, status);
    }
    BOOL RestrictFolderToOwner(int folder) override { return m_target->RestrictFolderToOwner(folder); }
    // The target fills the caller's vector.
    BOOL ListFolder(int folder, std::vector<std::string>* names) override
    {
        return m_target->ListFolder(folder, names);
    }
    BOOL MoveFileAt(int fromFolder, LPCSTR fromName, int toFolder, LPCSTR toName) override
    {
        return m_target->MoveFileAt(fromFolder, fromName, toFolder, toName);
    }
    BOOL DeleteFileAt(int folder, LPCSTR name) override { return m_target->DeleteFileAt(folder, name); }
    BOOL RemoveFolderAt(int folder, LPCSTR name) override { return m_target->RemoveFolderAt(folder, name); }
    BOOL ReadLinkAt(int folder, LPCSTR name, std::string* target) override
    {
        return m_target->ReadLinkAt(folder, name, target);
    }
    // The answer and the returned events come straight from the target.
    int PollDescriptor(int fd, short events, DWORD milliseconds, short* returnedEvents) override
    {
        return m_target->PollDescriptor(fd, events, milliseconds, returnedEvents);
    }
    BOOL LockDescriptor(int fd, DWORD milliseconds) override { return m_target->LockDescriptor(fd, milliseconds); }
    BOOL SyncDescriptor(int fd) override { return m_target->SyncDescriptor(fd); }
    // The descriptor reaches the target as given; this wrapper adds no handling.
    BOOL ResetPrinterChannel(int fd) override { return m_target->ResetPrinterChannel(fd); }
    // files by handle
    BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) override
    {
        // The handle and overlapped record reach the target as given, the same as for WriteFile.
        return m_target->ReadFile(file, buffer, bytesToRead, bytesRead, overlapped);
    }

protected:
    // Lets an override do its own work and then call the target's operation, for example to count
    // or filter calls before forwarding them.
    IKernelApi* Target() const { return m_target; }

private:
    // Set only in the constructor, so a wrapper forwards to the same target for its whole life.
    // The wrapper declares no destructor and does not delete it, so the target must outlive the
    // wrapper.
    IKernelApi* m_target;
};

}  // namespace ZRWinApi
