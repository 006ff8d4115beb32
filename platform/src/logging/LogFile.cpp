#include "logging/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "logging/LogPlatform.h"
#include "platform/utils/OwnLogFile.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/Win32Error.h"

namespace ZRLogging {

DWORD CLogFile::Open(const std::wstring& path, Mode mode, std::string* cause)
{
    Close();
    m_writeError = 0;
    // Only a regular file of ours with no other name, never through a
    // symbolic link at its last name (the folders above it are followed),
    // never waiting on a FIFO: whoever can write the file's folder would
    // otherwise choose where the trace lands, or hold the run.
    std::string why;
    int fd = ZRUtils::OpenOwnLogFile(ZRUtils::WideToUtf8(path), O_WRONLY | O_CREAT, 0600, why);
    if (fd < 0) {
        const int error = errno;
        if (cause) *cause = why;
        return ZRWinApi::Win32ErrorFromErrno(error);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held by another writer: what a file opened without sharing answers.
        DWORD error = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ZRWinApi::Win32ErrorFromErrno(errno);
        if (cause) *cause = std::strerror(errno);
        ::close(fd);
        return error;
    }
    // Emptied only once the file is ours, so a locked file is never truncated.
    if (mode == Mode::CreateAlways && ::ftruncate(fd, 0) != 0) {
        DWORD error = ZRWinApi::Win32ErrorFromErrno(errno);
        if (cause) *cause = std::strerror(errno);
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return ERROR_SUCCESS;
}

DWORD CLogFile::Size() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
    return st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<DWORD>(st.st_size);
}

DWORD CLogFile::Write(std::wstring_view text)
{
    if (m_fd < 0 || text.empty()) return 0;
    std::string bytes = ZRUtils::WideToUtf16LE(text);
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
        m_writeError = errno;
        return 0;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that moves nothing is a full device.
            m_writeError = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<DWORD>(done);
}

void CLogFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);  // releases the flock
    m_fd = -1;
}

std::wstring CreateTempLogFile(const std::wstring& folder, const std::wstring& prefix)
{
    std::wstring stem = folder;
    if (!stem.empty() && stem.back() != L'/') stem += L'/';
    stem += prefix.substr(0, 3);
    std::random_device seed;
    std::uniform_int_distribution<unsigned> pick(1, 0xFFFF);
    unsigned number = pick(seed);
    for (unsigned tries = 0; tries < 0xFFFF; ++tries, number = number % 0xFFFF + 1) {
        std::wstring path = stem + ZRUtils::FormatW(L"%X.tmp", number);
        int fd = ::open(ZRUtils::WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) break;
    }
    return std::wstring();
}

std::wstring FullPathOf(const std::wstring& path)
{
    char* resolved = ::realpath(ZRUtils::WideToUtf8(path).c_str(), nullptr);
    if (!resolved) return path;
    std::wstring full = ZRUtils::Utf8ToWide(resolved);
    std::free(resolved);
    return full;
}

bool FileSizeOf(const std::wstring& path, long long& size)
{
    struct stat st {};
    if (::stat(ZRUtils::WideToUtf8(path).c_str(), &st) != 0) return false;
    size = st.st_size;
    return true;
}

std::wstring LogFileTarget(const std::wstring& configuredPath, std::string* refusal)
{
    if (configuredPath.empty() || configuredPath.front() == L'/') return configuredPath;
    // Never relative to the current folder: whoever can write where the
    // program was started would choose the file the trace goes to.
    std::wstring folder = CommonAppDataFolder();
    if (folder.empty()) return std::wstring();
    if (folder.back() != L'/') folder += L'/';
    std::vector<std::wstring> parts;
    for (std::size_t at = 0; at <= configuredPath.size();) {
        std::size_t slash = configuredPath.find(L'/', at);
        if (slash == std::wstring::npos) slash = configuredPath.size();
        std::wstring part = configuredPath.substr(at, slash - at);
        if (part == L"..") {
            if (refusal) *refusal = "a relative name may not leave the data folder " + ZRUtils::WideToUtf8(folder);
            return std::wstring();
        }
        if (!part.empty() && part != L".") parts.push_back(std::move(part));
        at = slash + 1;
    }
    if (parts.empty()) return std::wstring();
    // The folders of a name such as "logs/trace.log" are made below the data
    // folder, as private as it is; one that cannot be made is said when the
    // file cannot be opened.
    std::wstring target = folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        target += parts[i];
        ::mkdir(ZRUtils::WideToUtf8(target).c_str(), 0700);
        target += L'/';
    }
    return target + parts.back();
}

}  // namespace ZRLogging
