// Lock-and-replace updates of shared files (see LockedFile.h).
#include "winapi/registry/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/winapi/Win32Error.h"

namespace ZRWinApi::Files {

namespace {
FileIdentity IdentityFromStat(const struct stat& st)
{
    // Modification time is kept in nanoseconds: 2 s and 5 ns gives 2000000005.
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}
}  // namespace

bool IdentityOf(int fd, FileIdentity& identity)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    identity = IdentityFromStat(st);
    return true;
}

bool IdentityOfPath(const std::string& path, FileIdentity& identity)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    identity = IdentityFromStat(st);
    return true;
}

DWORD ReadWholeFile(int fd, std::string& content, size_t limit)
{
    content.clear();
    char buffer[16384];
    off_t offset = 0;
    for (;;) {
        // The limit is checked before each read. With a limit of 100, a 150-byte file is read
        // whole, then cleared here with ERROR_INSUFFICIENT_BUFFER; exactly 100 bytes succeeds.
        if (content.size() > limit) {
            content.clear();
            return ERROR_INSUFFICIENT_BUFFER;
        }
        // pread reads by explicit offset and never moves the descriptor's shared file position.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Win32ErrorFromErrno(errno);
        }
        if (n == 0) return ERROR_SUCCESS;
        content.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

DWORD CreateFolders(const std::string& folder, mode_t mode)
{
    if (folder.empty()) return ERROR_PATH_NOT_FOUND;
    struct stat st {};
    // An existing non-directory at the path gives ERROR_PATH_NOT_FOUND.
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
    const size_t slash = folder.find_last_of('/');
    // Parents are created first, recursively from the top.
    if (slash != std::string::npos && slash > 0) {
        const DWORD parent = CreateFolders(folder.substr(0, slash), mode);
        if (parent != ERROR_SUCCESS) return parent;
    }
    // EEXIST is accepted because another process may create the same folder at the same moment.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

CFileWriteLock::CFileWriteLock(std::string path, mode_t createMode) : m_path(std::move(path))
{
    // The lock is only good while the path still names the locked file: a
    // writer that held it before may have renamed a new version in place.
    for (;;) {
        // A missing file is created empty, so there is always a file to lock.
        CUniqueFd fd(::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, createMode));
        if (!fd.IsValid()) {
            m_error = Win32ErrorFromErrno(errno);
            return;
        }
        while (::flock(fd.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = Win32ErrorFromErrno(errno);
                return;
            }
        }
        struct stat locked {};
        struct stat current {};
        // The same device and inode mean the path still names the locked file. Otherwise the loop
        // retries on the newer file.
        if (::fstat(fd.Get(), &locked) == 0 && ::stat(m_path.c_str(), &current) == 0 &&
            locked.st_dev == current.st_dev && locked.st_ino == current.st_ino) {
            m_fd = std::move(fd);
            return;
        }
    }
}

DWORD CFileWriteLock::Read(std::string& content) const
{
    if (m_error != ERROR_SUCCESS) return m_error;
    return ReadWholeFile(m_fd.Get(), content);
}

DWORD CFileWriteLock::Replace(const std::string& content, CUniqueFd* newFile)
{
    if (m_error != ERROR_SUCCESS) return m_error;
    static std::atomic<unsigned> s_counter{0};
    // The process id and a per-process counter keep temporary names distinct across processes and
    // threads. O_EXCL refuses any leftover file of the same name.
    const std::string temp =
        m_path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(s_counter.fetch_add(1));
    struct stat st {};
    // Permissions are copied from the locked file, falling back to 0600.
    const mode_t mode = ::fstat(m_fd.Get(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    CUniqueFd out(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.IsValid()) return Win32ErrorFromErrno(errno);
    auto fail = [&](int error) {
        ::unlink(temp.c_str());
        return Win32ErrorFromErrno(error);
    };
    ::fchmod(out.Get(), mode);  // the umask must not narrow the file's permissions
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(out.Get(), content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<size_t>(n);
    }
    // The data is synced before the rename, so the name never points at a file whose content is
    // not yet on disk.
    if (::fsync(out.Get()) != 0) return fail(errno);
    // The rename replaces the file in one step, so readers without a lock see either the old or
    // the new version. Any failure removes the temporary file.
    if (::rename(temp.c_str(), m_path.c_str()) != 0) return fail(errno);
    // The descriptor stays open on the new version, which keeps its inode from being reused.
    if (newFile) *newFile = std::move(out);
    return ERROR_SUCCESS;
}

}  // namespace ZRWinApi::Files
