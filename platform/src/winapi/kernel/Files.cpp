// File handles backed by file descriptors. Transfers are synchronous; an
// overlapped record gives the file offset and is completed at once (its
// event set), which callers of overlapped I/O must accept from Windows too.
// Sharing modes are not enforced.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/kernel/KernelObject.h"

namespace ZRWinApi {

using namespace Kernel;

namespace {

// Reads of at most this many bytes are served from a read-ahead block.
constexpr DWORD kReadAheadSize = 32 * 1024;
// Blocks alive at once in the process: many transfers at the same time read
// directly instead of each holding a block.
constexpr int kReadAheadBlocks = 8;
std::atomic<int> g_readAheadBlocks{0};

// The next bytes of a handle's file, read in one system call for many small
// reads. Only for a regular file opened for reading alone that nobody may
// write while it is open (no write sharing): its bytes then cannot change
// under the block, and only this handle's reads move its file position (an
// overlapped read gives its own offset and bypasses the block).
class CReadAhead {
public:
    ~CReadAhead() { Release(); }

    // Reads like read(2) looped up to `count` or the end of the file, the
    // bytes moved in *done; false (errno set) when a read failed.
    bool Read(int fd, char* data, DWORD count, DWORD* done)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        *done = Take(data, count);
        while (*done < count) {
            const DWORD rest = count - *done;
            const bool direct = rest >= kReadAheadSize || !Acquire();
            const ssize_t n = ReadRetry(fd, direct ? data + *done : m_block.get(), direct ? rest : kReadAheadSize);
            if (n <= 0) {
                // At the end (or failed) the block goes back; a later read
                // asks the file again.
                Release();
                return n == 0;
            }
            if (direct) {
                *done += static_cast<DWORD>(n);
            } else {
                m_begin = 0;
                m_end = static_cast<DWORD>(n);
                *done += Take(data + *done, rest);
            }
        }
        return true;
    }

private:
    static ssize_t ReadRetry(int fd, char* data, DWORD count)
    {
        ssize_t n;
        do {
            n = ::read(fd, data, count);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    DWORD Take(char* data, DWORD count)
    {
        const DWORD n = std::min(count, m_end - m_begin);
        if (n > 0) std::memcpy(data, m_block.get() + m_begin, n);
        m_begin += n;
        return n;
    }
    bool Acquire()
    {
        if (m_block) return true;
        if (g_readAheadBlocks.fetch_add(1, std::memory_order_relaxed) >= kReadAheadBlocks) {
            g_readAheadBlocks.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
        m_block.reset(new (std::nothrow) char[kReadAheadSize]);
        if (!m_block) g_readAheadBlocks.fetch_sub(1, std::memory_order_relaxed);
        return m_block != nullptr;
    }
    void Release()
    {
        if (!m_block) return;
        m_block.reset();
        m_begin = m_end = 0;
        g_readAheadBlocks.fetch_sub(1, std::memory_order_relaxed);
    }

    std::mutex m_lock;
    std::unique_ptr<char[]> m_block;
    DWORD m_begin = 0;  // unread bytes lie in [m_begin, m_end)
    DWORD m_end = 0;
};

class CFileObject : public CKernelObject {
public:
    // `regular`: the fd is a regular file (known from the open; a read
    // then fills the buffer up to the count or the file's end).
    // `readAhead`: its plain reads may go through a read-ahead block.
    CFileObject(int fd, bool regular, bool readAhead)
        : CKernelObject(Kind::File),
          m_fd(fd),
          m_regular(regular),
          m_readAhead(readAhead ? std::make_unique<CReadAhead>() : nullptr)
    {
    }
    ~CFileObject() override { ::close(m_fd); }

    bool IsSignalled(DWORD) override { return false; }
    bool Acquire(DWORD) override { return false; }
    int Fd() const { return m_fd; }
    bool IsRegular() const { return m_regular; }
    CReadAhead* ReadAhead() const { return m_readAhead.get(); }

private:
    int m_fd;
    bool m_regular;
    std::unique_ptr<CReadAhead> m_readAhead;
};

constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;  // 100 ns units from 1601 to 1970

FILETIME ToFileTime(std::int64_t seconds, std::uint32_t nanoseconds)
{
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(seconds * 10000000LL + nanoseconds / 100 + kUnixEpochAsFileTime);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

int OpenRetry(const std::string& path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

off_t OverlappedOffset(const OVERLAPPED* overlapped)
{
    return static_cast<off_t>((static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
}

void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD transferred)
{
    overlapped->Internal = 0;
    overlapped->InternalHigh = transferred;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE)
{
    if (!fileName || fileName[0] == L'\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = ZRUtils::WideToUtf8(fileName);
    const bool read = (desiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool append =
        (desiredAccess & FILE_APPEND_DATA) != 0 && (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) == 0;
    const bool write = append || (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (append) flags |= O_APPEND;
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    int fd = -1;
    bool existed = false;
    switch (creationDisposition) {
    case CREATE_NEW: fd = OpenRetry(path, flags | O_CREAT | O_EXCL, mode); break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: {
        const int more = creationDisposition == CREATE_ALWAYS ? O_TRUNC : 0;
        // Two steps so that the caller learns whether the file was there.
        for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
            fd = OpenRetry(path, flags | O_CREAT | O_EXCL, mode);
            if (fd >= 0 || errno != EEXIST) break;
            fd = OpenRetry(path, flags | more, mode);
            existed = fd >= 0;
            if (fd < 0 && errno != ENOENT) break;
        }
        break;
    }
    case OPEN_EXISTING: fd = OpenRetry(path, flags, 0); break;
    case TRUNCATE_EXISTING:
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        fd = OpenRetry(path, flags | O_TRUNC, 0);
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        if (errno == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
        } else {
            SetLastErrorFromErrno();
        }
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {
        ::close(fd);
        SetLastErrorFromErrno(EISDIR);  // ERROR_ACCESS_DENIED, with its cause kept
        return INVALID_HANDLE_VALUE;
    }
    const bool regular = known && S_ISREG(info.st_mode);
    const bool readAhead = regular && !write && (shareMode & FILE_SHARE_WRITE) == 0;
    // Read front to back: the kernel may fetch further ahead from disk.
    if (readAhead) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    HANDLE handle = InsertHandle(std::make_shared<CFileObject>(fd, regular, readAhead));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    auto file = LookupAs<CFileObject>(handle, CKernelObject::Kind::File);
    if (bytesWritten) *bytesWritten = 0;
    if (!file) return FALSE;
    if (!buffer && bytesToWrite > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char* data = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < bytesToWrite) {
        const ssize_t n =
            overlapped ? ::pwrite(file->Fd(), data + done, bytesToWrite - done, OverlappedOffset(overlapped) + done)
                       : ::write(file->Fd(), data + done, bytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            if (bytesWritten) *bytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = done;
    if (overlapped) CompleteOverlapped(overlapped, done);
    return TRUE;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    auto file = LookupAs<CFileObject>(handle, CKernelObject::Kind::File);
    if (bytesRead) *bytesRead = 0;
    if (!file) return FALSE;
    if (!buffer && bytesToRead > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool regular = file->IsRegular();
    char* data = static_cast<char*>(buffer);
    if (!overlapped && file->ReadAhead()) {
        DWORD done = 0;
        const bool ok = file->ReadAhead()->Read(file->Fd(), data, bytesToRead, &done);
        if (!ok) SetLastErrorFromErrno();
        if (bytesRead) *bytesRead = done;
        return ok ? TRUE : FALSE;
    }
    DWORD done = 0;
    // A regular file is read up to the count or its end; a device or pipe
    // answers what one read brings.
    while (done < bytesToRead) {
        const ssize_t n =
            overlapped ? ::pread(file->Fd(), data + done, bytesToRead - done, OverlappedOffset(overlapped) + done)
                       : ::read(file->Fd(), data + done, bytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            if (bytesRead) *bytesRead = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
        if (n == 0 || !regular) break;
    }
    if (bytesRead) *bytesRead = done;
    if (overlapped) CompleteOverlapped(overlapped, done);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size)
{
    auto file = LookupAs<CFileObject>(handle, CKernelObject::Kind::File);
    if (!file) return FALSE;
    struct stat info {};
    if (!size || ::fstat(file->Fd(), &info) != 0) {
        if (size)
            SetLastErrorFromErrno();
        else
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size->QuadPart = info.st_size;
    return TRUE;
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime)
{
    auto file = LookupAs<CFileObject>(handle, CKernelObject::Kind::File);
    if (!file) return FALSE;
    struct statx info {};
    if (::statx(file->Fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    // Without a birth time (some file systems) the last write stands in.
    const statx_timestamp& born = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    if (creationTime) *creationTime = ToFileTime(born.tv_sec, born.tv_nsec);
    if (lastAccessTime) *lastAccessTime = ToFileTime(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    if (lastWriteTime) *lastWriteTime = ToFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    return TRUE;
}

}  // namespace ZRWinApi
