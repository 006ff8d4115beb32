#include "logging/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "logging/LogPlatform.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/Win32Error.h"

namespace ZRLogging {

DWORD CLogFile::Open(const std::wstring& path, Mode mode)
{
    Close();
    std::string native = ZRUtils::WideToUtf8(path);
    // Never through a link: whoever can write the file's folder would choose
    // the file the trace lands in.
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return ZRWinApi::Win32ErrorFromErrno(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held by another writer: what a file opened without sharing answers.
        DWORD error = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ZRWinApi::Win32ErrorFromErrno(errno);
        ::close(fd);
        return error;
    }
    // Emptied only once the file is ours, so a locked file is never truncated.
    if (mode == Mode::CreateAlways && ::ftruncate(fd, 0) != 0) {
        DWORD error = ZRWinApi::Win32ErrorFromErrno(errno);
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
    if (::lseek(m_fd, 0, SEEK_END) < 0) return 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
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

std::wstring LogFileTarget(const std::wstring& configuredPath)
{
    if (configuredPath.empty() || configuredPath.front() == L'/') return configuredPath;
    // Never relative to the current folder: whoever can write where the
    // program was started would choose the file the trace goes to.
    std::wstring folder = CommonAppDataFolder();
    if (folder.empty()) return std::wstring();
    if (folder.back() != L'/') folder += L'/';
    return folder + configuredPath;
}

}  // namespace ZRLogging
