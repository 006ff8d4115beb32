// The kernel facade's descriptor-relative file operations: every name is
// one component below an open folder, opened with O_NOFOLLOW, so neither
// "../" nor a symbolic link can redirect a walk.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueFd.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/CKernelApi.h"
#include "winapi/kernel/PrinterSoftReset.h"

namespace ZRWinApi {

namespace {

// Flags for every folder opened below another: read-only, must be a directory, fails when the last
// component is a symbolic link, and is closed across exec.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One component: not empty, no "/", not "." or "..".
bool IsComponent(LPCSTR name)
{
    // A null name fails here as well, so GetFileStatusAt checks for null itself before calling,
    // where null means the folder itself.
    if (!name || !*name || std::strchr(name, '/')) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Turns the current errno into the thread's last error and answers FALSE, so it must run before
// any other call can change errno.
BOOL FailFromErrno()
{
    SetLastErrorFromErrno();
    return FALSE;
}

// A non-blocking descriptor that is not ready is a transfer still to come.
BOOL FailTransfer()
{
    // Without this check, EAGAIN would go through Win32ErrorFromErrno and become
    // ERROR_LOCK_VIOLATION instead of a pending transfer.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    return FailFromErrno();
}

BOOL FailInvalidName()
{
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
}

// Opens one name relative to `folder` and retries when a signal interrupts the call. Answers the
// descriptor, or -1 with the last error set. `mode` counts only when the flags include O_CREAT.
int OpenRetrying(int folder, const char* name, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) SetLastErrorFromErrno();
    return fd;
}

}  // namespace

// The only open here that takes a whole path. It starts from the current directory and, without
// O_NOFOLLOW, follows links along the way, so it gives the root that the *At calls walk below. A
// null or empty path answers -1 with ERROR_PATH_NOT_FOUND.
int CKernelApi::OpenFolder(LPCWSTR path)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return -1;
    }
    return OpenRetrying(AT_FDCWD, ZRUtils::WideToUtf8(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

int CKernelApi::OpenFolderAt(int folder, LPCSTR name)
{
    // The comma expression sets ERROR_INVALID_NAME and still answers -1, as a call returning int
    // must.
    if (!IsComponent(name)) return FailInvalidName(), -1;
    return OpenRetrying(folder, name, kFolderFlags, 0);
}

BOOL CKernelApi::CreateFolderAt(int folder, LPCSTR name)
{
    if (!IsComponent(name)) return FailInvalidName();
    // Creates the folder with owner-only rights. An existing name, folder or not, answers
    // ERROR_ALREADY_EXISTS, not the ERROR_FILE_EXISTS that the general mapping gives EEXIST.
    if (::mkdirat(folder, name, 0700) == 0) return TRUE;
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    return FailFromErrno();
}

int CKernelApi::OpenFileAt(int folder, LPCSTR name, DWORD desiredAccess, DWORD creationDisposition)
{
    if (!IsComponent(name)) return FailInvalidName(), -1;
    // Example of the access mapping: GENERIC_READ|FILE_APPEND_DATA gives read, append and write
    // true, so O_RDWR|O_APPEND. GENERIC_WRITE together with FILE_APPEND_DATA gives a plain write
    // without O_APPEND.
    const bool read = (desiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool append =
        (desiredAccess & FILE_APPEND_DATA) != 0 && (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) == 0;
    const bool write = append || (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    // O_NONBLOCK makes a device or pipe that is not ready report ERROR_IO_PENDING through
    // FailTransfer instead of blocking. O_NOCTTY keeps a terminal from becoming the controlling
    // terminal.
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (append) flags |= O_APPEND;
    // Only CREATE_NEW, OPEN_ALWAYS and OPEN_EXISTING are accepted; any other disposition answers
    // ERROR_INVALID_PARAMETER. Files created here get rights 0600.
    if (creationDisposition == CREATE_NEW) {
        flags |= O_CREAT | O_EXCL;
    } else if (creationDisposition == OPEN_ALWAYS) {
        flags |= O_CREAT;
    } else if (creationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return OpenRetrying(folder, name, flags, 0600);
}

BOOL CKernelApi::ReadDescriptor(int fd, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead)
{
    // A null buffer is allowed only for a zero-byte read. *bytesRead is zeroed first, so a failed
    // read reports 0.
    if (!bytesRead || (!buffer && bytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *bytesRead = 0;
    ssize_t n;
    do {
        n = ::read(fd, buffer, bytesToRead);
    } while (n < 0 && errno == EINTR);
    // A single read: a short count is a success, and so is 0 at end of file.
    if (n < 0) return FailTransfer();
    *bytesRead = static_cast<DWORD>(n);
    return TRUE;
}

BOOL CKernelApi::WriteDescriptor(int fd, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten)
{
    if (!bytesWritten || (!buffer && bytesToWrite > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char* data = static_cast<const char*>(buffer);
    DWORD done = 0;
    // write may move fewer bytes than asked, so the loop continues until all are written. On
    // failure *bytesWritten tells how far it got: for example, 4096 asked and 1024 written before
    // EAGAIN gives 1024 and ERROR_IO_PENDING.
    while (done < bytesToWrite) {
        const ssize_t n = ::write(fd, data + done, bytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *bytesWritten = done;
            // A write that moves nothing is a full device.
            return n < 0 ? FailTransfer() : (SetLastError(ERROR_DISK_FULL), FALSE);
        }
        done += static_cast<DWORD>(n);
    }
    *bytesWritten = done;
    return TRUE;
}

BOOL CKernelApi::CloseDescriptor(int fd)
{
    // Linux closes the descriptor even when close reports an error: never retry.
    return ::close(fd) == 0 ? TRUE : FailFromErrno();
}

BOOL CKernelApi::GetFileStatusAt(int folder, LPCSTR name, FILE_STATUS* status)
{
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (name && !IsComponent(name)) return FailInvalidName();
    struct stat info {};
    // A null name stats the descriptor itself. With a name, AT_SYMLINK_NOFOLLOW makes a link show
    // as FileKind::Other rather than as its target.
    const int rc = name ? ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) : ::fstat(folder, &info);
    if (rc != 0) return FailFromErrno();
    status->kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                   : S_ISDIR(info.st_mode) ? FileKind::Folder
                                           : FileKind::Other;
    // Compared with the effective user id, whose rights apply to opens.
    status->ownedByUser = info.st_uid == ::geteuid();
    status->lastWriteTime = info.st_mtime;
    status->size = static_cast<ULONGLONG>(info.st_size);
    status->links = static_cast<ULONGLONG>(info.st_nlink);
    return TRUE;
}

BOOL CKernelApi::RestrictFolderToOwner(int folder)
{
    // Sets owner-only rights on the folder the descriptor refers to, whatever its path is now.
    return ::fchmod(folder, 0700) == 0 ? TRUE : FailFromErrno();
}

BOOL CKernelApi::ListFolder(int folder, std::vector<std::string>* names)
{
    if (!names) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Emptied first, so after a failure the vector holds only the names read before the error.
    names->clear();
    // The listing reads through its own descriptor, so the caller's keeps
    // its position; it reads the entries itself, as a directory stream's
    // set-up would cost three more calls (a cache purge lists two folders
    // per printer). The buffer is on the heap: stacks here are kept small.
    CUniqueFd listing(::openat(folder, ".", kFolderFlags));
    if (!listing.IsValid()) return FailFromErrno();
    constexpr std::size_t kBufferSize = 4096;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
    if (!buffer) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    for (;;) {
        // Fills the buffer with records of varying length; 0 marks the end of the listing.
        const ssize_t filled = ::getdents64(listing.Get(), buffer.get(), kBufferSize);
        if (filled < 0 && errno == EINTR) continue;
        if (filled < 0) return FailFromErrno();
        if (filled == 0) return TRUE;
        for (ssize_t at = 0; at < filled;) {
            dirent64 entry;
            // Only the fixed header is copied out, so d_reclen is read aligned. The name is read
            // in place, NUL-terminated, and d_reclen steps to the next record.
            std::memcpy(&entry, buffer.get() + at, offsetof(dirent64, d_name));
            const char* name = buffer.get() + at + offsetof(dirent64, d_name);
            at += entry.d_reclen;
            // Every entry except "." and ".." is listed, whatever its kind.
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names->emplace_back(name);
        }
    }
}

BOOL CKernelApi::MoveFileAt(int fromFolder, LPCSTR fromName, int toFolder, LPCSTR toName)
{
    // Both names must be single components. renameat replaces an existing target, as rename does.
    if (!IsComponent(fromName) || !IsComponent(toName)) return FailInvalidName();
    return ::renameat(fromFolder, fromName, toFolder, toName) == 0 ? TRUE : FailFromErrno();
}

BOOL CKernelApi::DeleteFileAt(int folder, LPCSTR name)
{
    if (!IsComponent(name)) return FailInvalidName();
    // With flags 0, only names that are not folders are removed; a folder fails with EISDIR, which
    // maps to ERROR_ACCESS_DENIED.
    return ::unlinkat(folder, name, 0) == 0 ? TRUE : FailFromErrno();
}

BOOL CKernelApi::RemoveFolderAt(int folder, LPCSTR name)
{
    if (!IsComponent(name)) return FailInvalidName();
    // Removes only an empty folder; a non-empty one fails with ENOTEMPTY, which maps to
    // ERROR_DIR_NOT_EMPTY.
    return ::unlinkat(folder, name, AT_REMOVEDIR) == 0 ? TRUE : FailFromErrno();
}

BOOL CKernelApi::ReadLinkAt(int folder, LPCSTR name, std::string* target)
{
    if (!target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsComponent(name)) return FailInvalidName();
    char buffer[PATH_MAX];
    // readlinkat adds no terminator. A result that fills the whole buffer may have been cut short,
    // so it is refused with ERROR_FILENAME_EXCED_RANGE.
    const ssize_t n = ::readlinkat(folder, name, buffer, sizeof buffer);
    if (n < 0) return FailFromErrno();
    if (static_cast<size_t>(n) == sizeof buffer) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    target->assign(buffer, static_cast<size_t>(n));
    return TRUE;
}

int CKernelApi::PollDescriptor(int fd, short events, DWORD milliseconds, short* returnedEvents)
{
    pollfd entry{fd, events, 0};
    // INFINITE becomes poll's -1. Other values are capped at INT_MAX so the cast cannot turn
    // negative.
    const int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX));
    int n;
    do {
        n = ::poll(&entry, 1, timeout);
    } while (n < 0 && errno == EINTR);
    if (n < 0) SetLastErrorFromErrno();
    // Answers poll's count: 0 on time-out, with *returnedEvents set to 0, and -1 on error, with
    // the last error set.
    if (returnedEvents) *returnedEvents = n > 0 ? entry.revents : 0;
    return n;
}

BOOL CKernelApi::LockDescriptor(int fd, DWORD milliseconds)
{
    if (milliseconds == INFINITE) {
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        return rc == 0 ? TRUE : FailFromErrno();
    }
    // flock has no time-out of its own: asked again every few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return TRUE;
        // EINTR counts as not yet locked, and the loop tries again; any other error ends the wait.
        if (errno != EWOULDBLOCK && errno != EINTR) return FailFromErrno();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
        // Sleeps 5 ms, or less near the deadline. A 12 ms limit, for example, tries at about 0, 5,
        // 10 and 12 ms before answering ERROR_TIMEOUT.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(5), deadline - now));
    }
}

BOOL CKernelApi::SyncDescriptor(int fd)
{
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? TRUE : FailFromErrno();
}

BOOL CKernelApi::ResetPrinterChannel(int fd)
{
    return Kernel::PrinterSoftReset(fd) == 0 ? TRUE : FailFromErrno();
}

}  // namespace ZRWinApi
