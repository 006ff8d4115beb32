/*
 * File and folder helpers built on POSIX calls. They report failures as Win32 codes through the
 * thread's last error and log under the Windows call names. Tree deletion works through directory
 * descriptors: each folder is opened relative to its parent without following links and listed
 * through a CDirectory. Its entries are removed with DeleteFileAt or by recursion, and the folder
 * itself is removed last through RemoveFolderAt.
 */
#include "platform/utils/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/logging/Log.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/KernelTypes.h"
#include "platform/winapi/Win32Error.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {

namespace {

constexpr DWORD AccessDeniedRetryMs = 250;
// With four tries and 500 ms between them, a folder removal sleeps at most 1.5 s before it gives
// up.
constexpr int RemoveFolderTries = 4;
constexpr DWORD RemoveFolderRetryMs = 500;

// Owns a directory stream.
class CDirectory {
public:
    // Takes ownership of fd. On success the stream owns it and closedir closes it. When fdopendir
    // fails, the descriptor is closed here, and a negative fd gives a null stream.
    explicit CDirectory(int fd) : m_dir(fd >= 0 ? ::fdopendir(fd) : nullptr)
    {
        if (fd >= 0 && m_dir == nullptr) ::close(fd);
    }
    ~CDirectory()
    {
        if (m_dir) ::closedir(m_dir);
    }
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;
    DIR* Get() const { return m_dir; }
    int Fd() const { return ::dirfd(m_dir); }

private:
    DIR* m_dir;
};

// Sets the thread's last error from errno and also returns that Win32 code, so callers can put it
// in a log line.
DWORD LastErrorFromErrno(int error)
{
    ZRWinApi::SetLastErrorFromErrno(error);
    return ZRWinApi::Win32ErrorFromErrno(error);
}

// Deletes the entry `name` of the folder `dirFd` (AT_FDCWD: `name` is a
// path); `path` names it in log lines. A symbolic link is removed itself.
bool DeleteFileAt(int dirFd, const std::string& name, const std::wstring& path)
{
    struct stat info;
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        LastErrorFromErrno(errno);
        return false;
    }
    // A read-only regular file first gets the owner write bit, as clearing a read-only attribute
    // would; the 07777 mask keeps its other permission and special bits.
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        if (::fchmodat(dirFd, name.c_str(), (info.st_mode & 07777) | S_IWUSR, 0) != 0) {
            const DWORD error = LastErrorFromErrno(errno);
            ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"::SetFileAttributes(%s, 0x%X), error=%d", path.c_str(),
                           FILE_ATTRIBUTE_NORMAL, error);
            return false;
        }
    }
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
        const DWORD error = LastErrorFromErrno(errno);
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"::DeleteFile(%s), error=%d", path.c_str(), error);
        return false;
    }
    return true;
}

bool RemoveFolderAt(int dirFd, const std::string& name)
{
    // After a false return, the last error is the one from the final try.
    for (int attempt = 1;; ++attempt) {
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0) return true;
        LastErrorFromErrno(errno);
        if (attempt == RemoveFolderTries) return false;
        ZRWinApi::g_pKernelApi->Sleep(RemoveFolderRetryMs);
    }
}

// Empties the open folder `folderFd` (`path` for log lines), then, with
// `remove`, removes it from its parent.
bool DeleteTreeAt(int folderFd, const std::wstring& path, bool remove, int parentFd, const std::string& name)
{
    CDirectory directory(folderFd);
    if (directory.Get() == nullptr) {
        LastErrorFromErrno(errno);
        return false;
    }
    for (;;) {
        // errno is cleared because readdir returns null both at the end of the listing and on
        // error; only a nonzero errno marks a failure.
        errno = 0;
        const dirent* entry = ::readdir(directory.Get());
        if (entry == nullptr) {
            if (errno != 0) {
                LastErrorFromErrno(errno);
                return false;
            }
            break;
        }
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        const std::wstring childPath = CPathUtils::CombinePath(path, Utf8ToWide(child));
        struct stat info;
        // With AT_SYMLINK_NOFOLLOW a link to a folder counts as a file, so DeleteFileAt removes
        // the link and not what it points to. O_NOFOLLOW on the openat below keeps the same rule.
        if (::fstatat(directory.Fd(), child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            LastErrorFromErrno(errno);
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            const int childFd =
                ::openat(directory.Fd(), child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The remove flag is passed down, so with remove false every subfolder is emptied but
            // kept. The child's CDirectory owns childFd. The first failure stops the walk and
            // leaves the remaining entries in place.
            if (childFd < 0 || !DeleteTreeAt(childFd, childPath, remove, directory.Fd(), child)) {
                if (childFd < 0) LastErrorFromErrno(errno);
                return false;
            }
        } else if (!DeleteFileAt(directory.Fd(), child, childPath)) {
            return false;
        }
    }
    return !remove || RemoveFolderAt(parentFd, name);
}

}  // namespace

void CFileUtils::ListFilesInFolder(const std::wstring& folder, const std::wstring& pattern,
                                   std::list<std::wstring>& files)
{
    if (folder.empty() || pattern.empty()) return;
    // Under fnmatch "*.*" requires a dot, so it becomes "*" to list names without one too. Without
    // FNM_PERIOD, "*" also matches names that start with a dot.
    const std::string glob = pattern == L"*.*" ? std::string("*") : WideToUtf8(pattern);
    const int fd = ::open(WideToUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    CDirectory directory(fd);
    if (directory.Get() == nullptr) return;
    while (const dirent* entry = ::readdir(directory.Get())) {
        if (::fnmatch(glob.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
        struct stat info;
        // Flag 0 follows links: a link to a folder is skipped like a folder, a dangling link fails
        // stat and is skipped, and "." and ".." drop out as folders. Matches are appended to
        // whatever files already holds.
        if (::fstatat(directory.Fd(), entry->d_name, &info, 0) != 0 || S_ISDIR(info.st_mode)) continue;
        files.push_back(CPathUtils::CombinePath(folder, Utf8ToWide(entry->d_name)));
    }
}

bool CFileUtils::FileExists(const std::wstring& path)
{
    struct stat info;
    return !path.empty() && ::stat(WideToUtf8(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool CFileUtils::CreateDirectoryW(const std::wstring& path)
{
    const std::string native = WideToUtf8(path);
    // An existing entry at the path counts as success, with the last error cleared. Access denied
    // is retried once after 250 ms; any other error fails at once.
    for (int attempt = 1;; ++attempt) {
        if (::mkdir(native.c_str(), 0777) == 0) return true;
        const int error = errno;
        if (error == EEXIST) {
            ZRWinApi::SetLastError(ERROR_SUCCESS);
            return true;
        }
        const DWORD win32 = LastErrorFromErrno(error);
        if (win32 != ERROR_ACCESS_DENIED) {
            ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"::CreateDirectory(%s, len=%d), error=%d", path.c_str(),
                           static_cast<int>(path.size()), win32);
            return false;
        }
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"::CreateDirectory(%s, len=%d), error=%d. Sleeping ...", path.c_str(),
                       static_cast<int>(path.size()), win32);
        if (attempt == 2) return false;
        ZRWinApi::g_pKernelApi->Sleep(AccessDeniedRetryMs);
    }
}

bool CFileUtils::DeleteFileW(const std::wstring& path)
{
    if (path.empty()) return false;
    const std::string native = WideToUtf8(path);
    struct stat info;
    if (::lstat(native.c_str(), &info) != 0) {
        LastErrorFromErrno(errno);
        return false;
    }
    return DeleteFileAt(AT_FDCWD, native, path);
}

bool CFileUtils::DeleteFolderTree(const std::wstring& folder, bool remove)
{
    if (folder.empty()) return false;
    const std::string native = WideToUtf8(folder);
    // O_NOFOLLOW makes the open fail when the root is a symbolic link, so nothing is deleted then.
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        LastErrorFromErrno(errno);
        return false;
    }
    return DeleteTreeAt(fd, folder, remove, AT_FDCWD, native);
}

}  // namespace ZRUtils
