/*
 * Keeps a per-thread Windows-style last error beside the errno it came from, maps errno values to
 * Win32 codes, and renders the last error as text. SetLastError clears the stored errno, and
 * SetLastErrorFromErrno stores it afterwards. LastErrorText therefore shows the system's errno
 * message for errno-based errors, and the looked-up Win32 message otherwise.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "logging/LogErrorText.h"

#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"

namespace ZRWinApi {
namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
thread_local int t_lastErrno = 0;  // the errno behind t_lastError, 0 when none
}  // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
    // Clearing the errno here stops a later plain code from being described with an older errno's
    // text.
    t_lastErrno = 0;
}

DWORD Win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
    case EPIPE:
    case ECONNRESET: return ERROR_BROKEN_PIPE;
    // On Linux EAGAIN has the same value, so a non-blocking miss lands here unless the caller
    // checks for it first.
    case EWOULDBLOCK: return ERROR_LOCK_VIOLATION;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;  // also: a link where none may be followed
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ENODEV:
    case ENXIO: return ERROR_DEVICE_NOT_CONNECTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_GEN_FAILURE;
    // Every unlisted errno becomes ERROR_GEN_FAILURE; LastErrorText still reports the exact errno
    // behind it.
    default: return ERROR_GEN_FAILURE;
    }
}

void SetLastErrorFromErrno()
{
    SetLastErrorFromErrno(errno);
}

void SetLastErrorFromErrno(int error)
{
    SetLastError(Win32ErrorFromErrno(error));
    // Must come after SetLastError, which resets t_lastErrno to 0.
    t_lastErrno = error;
}

std::string LastErrorText()
{
    if (t_lastErrno != 0) return std::strerror(t_lastErrno);
    std::wstring message;
    DWORD lookupError = 0;
    if (ZRLogging::LookupMessage(t_lastError, message, lookupError)) {
        while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
        return ZRUtils::WideToUtf8(message);
    }
    char number[32];
    // With no message found, code 87 for example gives "error 87".
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(t_lastError));
    return number;
}

}  // namespace ZRWinApi
