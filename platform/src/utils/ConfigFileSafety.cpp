#include "platform/utils/ConfigFileSafety.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "platform/logging/Log.h"
#include "platform/utils/MachineProblem.h"
#include "platform/utils/StringUtils.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {

namespace {
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Refuse(const std::wstring& path, const wchar_t* reason)
{
    static std::mutex lock;
    static std::set<std::pair<std::wstring, const wchar_t*>> logged;
    std::lock_guard<std::mutex> guard(lock);
    if (logged.emplace(path, reason).second) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"Configuration file %s ignored: %s", path.c_str(), reason);
        ReportMachineProblem("configuration file " + WideToUtf8(path) + " ignored: " + WideToUtf8(reason) +
                             "; it is read as empty");
    }
    return false;
}
}  // namespace

bool IsSafeConfigFile(const std::wstring& path)
{
    if (path.empty()) return false;
    const std::string native = WideToUtf8(path);
    const uid_t self = ::geteuid();
    struct stat folder {};
    if (::stat(FolderOf(native).c_str(), &folder) != 0) return false;  // nothing there to read
    if ((folder.st_mode & S_IWOTH) != 0 && folder.st_uid != self)
        return Refuse(path, L"its folder is writable by every user");
    struct stat file {};
    if (::stat(native.c_str(), &file) != 0) return errno == ENOENT;
    if (!S_ISREG(file.st_mode)) return Refuse(path, L"not a regular file");
    if (file.st_uid != self && file.st_uid != 0) return Refuse(path, L"owned by another user");
    if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Refuse(path, L"writable by group or others");
    return true;
}

}  // namespace ZRUtils
