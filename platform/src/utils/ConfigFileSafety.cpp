/*
 * Reads a configuration file only after the file and its folder pass ownership and permission
 * checks; any refusal is logged and reported once, and the caller gets empty text.
 * ReadSafeConfigFileIfChanged first stats the folder, then opens the file without following a
 * final link or blocking, and checks the open descriptor. It then builds a stamp of device, inode,
 * size and modification time. If that stamp matches the caller's previous, settled one, it skips
 * the read. ReadSafeConfigFile is the one-shot form, with a stamp that is thrown away afterwards.
 */
#include "platform/utils/ConfigFileSafety.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/logging/Log.h"
#include "platform/utils/MachineProblem.h"
#include "platform/utils/StringUtils.h"
#include "winapi/registry/LockedFile.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {

namespace {
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For example, "/etc" gives "/", "a/b.conf" gives "a", and "b.conf" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Refuse(const std::wstring& path, const std::wstring& reason)
{
    // The set is shared and guarded, so repeated or concurrent reads of one bad file report each
    // reason once. The result is always false, so callers can return it directly.
    static std::mutex lock;
    static std::set<std::pair<std::wstring, std::wstring>> logged;
    std::lock_guard<std::mutex> guard(lock);
    if (logged.emplace(path, reason).second) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Configuration file %s ignored: %s", path.c_str(), reason.c_str());
        ReportMachineProblem("configuration file " + WideToUtf8(path) + " ignored: " + WideToUtf8(reason) +
                             "; it is read as empty");
    }
    return false;
}

bool RefuseUnreadable(const std::wstring& path, int error)
{
    return Refuse(path, L"cannot be read (" + Utf8ToWide(std::strerror(error)) + L")");
}

// `size` < 0: grown beyond the bound while it was read.
std::wstring TooLarge(long long size)
{
    return L"larger than " + std::to_wstring(kConfigFileMaxBytes / 1024 / 1024) + L" MiB" +
           (size >= 0 ? L" (" + std::to_wstring(size) + L" bytes)" : std::wstring());
}

// A modification this long before the clock's "now" gets a later time stamp
// from any change after it, however coarse the file system's clock.
bool SettledBefore(std::int64_t modifiedNs)
{
    constexpr std::int64_t kMargin = 2000000000;  // 2 s
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    // If the clock fails, the file counts as not settled. For example, a file modified at 10.0 s
    // and checked at 11.5 s is not settled, because 12.0 is not below 11.5, so the next call
    // rereads it even with an equal stamp.
    return modifiedNs + kMargin < static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
}  // namespace

bool ReadSafeConfigFileIfChanged(const std::wstring& path, bool required, ConfigFileStamp& stamp, std::string& text)
{
    const ConfigFileStamp known = stamp;
    // Clearing the stamp and text first makes every refusal leave both empty; known keeps the old
    // stamp for the comparison below.
    stamp = ConfigFileStamp{};
    text.clear();
    if (path.empty()) return false;
    // A missing file or folder is fine when optional (true with empty text) but is refused when
    // required.
    const auto missing = [&](int error) { return required ? RefuseUnreadable(path, error) : true; };
    const std::string native = WideToUtf8(path);
    const uid_t self = ::geteuid();
    struct stat folder {};
    if (::stat(FolderOf(native).c_str(), &folder) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return missing(error);
        return RefuseUnreadable(path, error);
    }
    // A world-writable folder is accepted only when this user owns it, since otherwise another
    // user could replace the file.
    if ((folder.st_mode & S_IWOTH) != 0 && folder.st_uid != self)
        return Refuse(path, L"its folder is writable by every user");
    // Without blocking: a FIFO put in the file's place must not hold the run.
    ZRWinApi::Files::CUniqueFd file(
        ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsValid()) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return missing(error);
        // O_NOFOLLOW fails with ELOOP when the last path component is a symbolic link.
        if (error == ELOOP) return Refuse(path, L"a symbolic link");
        return RefuseUnreadable(path, error);
    }
    struct stat info {};
    // fstat on the open descriptor checks the very file that is read, not whatever the path names
    // later.
    if (::fstat(file.Get(), &info) != 0) return RefuseUnreadable(path, errno);
    if (!S_ISREG(info.st_mode)) return Refuse(path, L"not a regular file");
    // Files owned by root are accepted as well as the user's own.
    if (info.st_uid != self && info.st_uid != 0) return Refuse(path, L"owned by another user");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Refuse(path, L"writable by group or others");
    if (static_cast<std::uintmax_t>(info.st_size) > kConfigFileMaxBytes) return Refuse(path, TooLarge(info.st_size));

    ConfigFileStamp now;
    now.device = info.st_dev;
    now.inode = info.st_ino;
    now.size = static_cast<std::uint64_t>(info.st_size);
    now.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    now.settled = SettledBefore(now.modifiedNs);
    // Only a settled stamp is trusted; a file changed within the margin could change again without
    // a new time stamp, so it is reread.
    if (known.settled && now == known) {
        stamp = known;
        return true;
    }
    // Bounded again: the file may grow after the check.
    const DWORD result = ZRWinApi::Files::ReadWholeFile(file.Get(), text, kConfigFileMaxBytes);
    if (result == ERROR_INSUFFICIENT_BUFFER) return Refuse(path, TooLarge(-1));
    if (result != ERROR_SUCCESS) {
        const int error = errno;
        // A failed read may have left partial text, so it is cleared before refusing.
        text.clear();
        return RefuseUnreadable(path, error);
    }
    stamp = now;
    return true;
}

bool ReadSafeConfigFile(const std::wstring& path, std::string& text, bool required)
{
    ConfigFileStamp stamp;
    return ReadSafeConfigFileIfChanged(path, required, stamp, text);
}

}  // namespace ZRUtils
