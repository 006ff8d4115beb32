#include "platform/utils/ConfigFileSafety.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Refuse(const std::wstring& path, const std::wstring& reason)
{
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
}  // namespace

bool ReadSafeConfigFile(const std::wstring& path, std::string& text)
{
    text.clear();
    if (path.empty()) return false;
    const std::string native = WideToUtf8(path);
    const uid_t self = ::geteuid();
    struct stat folder {};
    if (::stat(FolderOf(native).c_str(), &folder) != 0) return false;  // nothing there to read
    if ((folder.st_mode & S_IWOTH) != 0 && folder.st_uid != self)
        return Refuse(path, L"its folder is writable by every user");
    // Without blocking: a FIFO put in the file's place must not hold the run.
    ZRWinApi::Files::CUniqueFd file(
        ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsValid()) {
        if (errno == ENOENT) return true;
        if (errno == ELOOP) return Refuse(path, L"a symbolic link");
        return RefuseUnreadable(path, errno);
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return RefuseUnreadable(path, errno);
    if (!S_ISREG(info.st_mode)) return Refuse(path, L"not a regular file");
    if (info.st_uid != self && info.st_uid != 0) return Refuse(path, L"owned by another user");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Refuse(path, L"writable by group or others");
    if (ZRWinApi::Files::ReadWholeFile(file.Get(), text) != ERROR_SUCCESS) {
        const int error = errno;
        text.clear();
        return RefuseUnreadable(path, error);
    }
    return true;
}

}  // namespace ZRUtils
