#include "platform/utils/PathUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/logging/Log.h"
#include "platform/utils/MachineProblem.h"
#include "platform/utils/StringUtils.h"
#include "platform/utils/SxSConfig.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {

namespace {

constexpr DWORD ModulePathCapacity = 4096;  // PATH_MAX

}  // namespace

std::wstring CPathUtils::CombinePath(const std::wstring& folder, const std::wstring& name, bool trailingSeparator)
{
    std::wstring result;
    if (folder.empty()) {
        result = name;
    } else if (name.empty()) {
        result = folder;
    } else {
        result.assign(folder, 0, folder.back() == Separator ? folder.size() - 1 : folder.size());
        result.push_back(Separator);
        result.append(name, name.front() == Separator ? 1 : 0, std::wstring::npos);
    }
    if (trailingSeparator && (result.empty() || result.back() != Separator)) result.push_back(Separator);
    return result;
}

std::wstring CPathUtils::GetFileNamePart(const std::wstring& path)
{
    const size_t last = path.rfind(Separator);
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

std::wstring CPathUtils::StripExtension(const std::wstring& path)
{
    // Only a dot in the last component starts an extension: a dotted folder
    // name must not cut the path.
    const size_t dot = path.rfind(L'.');
    const size_t separator = path.rfind(Separator);
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return path;
    return path.substr(0, dot);
}

std::wstring CPathUtils::StripFilename(const std::wstring& path)
{
    const size_t last = path.rfind(Separator);
    if (last == std::wstring::npos) return std::wstring();
    if (last == 0) return std::wstring(1, Separator);
    return path.substr(0, last);
}

std::wstring CPathUtils::ToBackslashes(const std::wstring& path)
{
    std::wstring result = path;
    for (wchar_t& c : result)
        if (c == L'\\' || c == L'/') c = Separator;
    return result;
}

std::wstring CPathUtils::GetPathOfExecutable(HMODULE module)
{
    std::vector<wchar_t> buffer(ModulePathCapacity, L'\0');
    const DWORD length = ZRWinApi::g_pKernelApi->GetModuleFileNameW(module, buffer.data(), ModulePathCapacity);
    std::wstring result;
    if (length != 0 && length < ModulePathCapacity) result = StripFilename(std::wstring(buffer.data(), length));
    ZR_LOG_NOSCOPE(ZRLogging::LogInfo(7), L"GetPathOfExecutable: wstrResult = %s", result.c_str());
    return result;
}

namespace {

// Each printer is read through its document cache in the cache folder.
constexpr const char* kPrintersNotRead =
    "printers cannot be read or updated until it is writable (they show as not applicable)";

// A folder that is there but cannot be written (a read-only mount, no write
// permission) fails each file quietly later: the user learns of it here.
void MakeWritableFolder(const std::wstring& folder, const char* instead)
{
    const std::string path = WideToUtf8(folder);
    int cause = 0;
    errno = 0;
    if (FAILED(CPathUtils::CreatePathHierarchy(folder)))
        cause = errno != 0 ? errno : EIO;
    else if (::access(path.c_str(), W_OK | X_OK) != 0)
        cause = errno;
    if (cause != 0)
        ReportMachineProblem("folder " + path + " cannot be written (" + std::strerror(cause) + "): " + instead);
}

}  // namespace

std::wstring CPathUtils::GetZephrenDataDirectory()
{
    const std::wstring folder = CSxSConfig::GetDataFolder();
    // Callers learn of a missing folder when they use it. The same words as
    // the cache folder's, which it usually is too: one line then.
    if (!folder.empty()) MakeWritableFolder(folder, kPrintersNotRead);
    return folder;
}

std::wstring CPathUtils::GetZephrenCacheDirectory()
{
    const std::wstring folder = CSxSConfig::GetCacheFolder();
    if (folder.empty()) return folder;  // the folder's maker said why
    if (folder.front() != Separator) {
        // Never a folder relative to wherever the program was started: the
        // cache stays off, and the user learns why without the trace log.
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"The cache folder is not an absolute path: \"%s\"", folder.c_str());
        ReportMachineProblem("the cache folder \"" + WideToUtf8(folder) +
                             "\" is not an absolute path: printers cannot be read or updated (they show as not "
                             "applicable)");
        return std::wstring();
    }
    MakeWritableFolder(folder, kPrintersNotRead);
    return folder;
}

HRESULT CPathUtils::CreatePathHierarchy(const std::wstring& path, LPSECURITY_ATTRIBUTES attributes)
{
    if (path.empty()) return PathError_NoPath;
    if (DirectoryExists(path)) return S_OK;
    const std::wstring parent = StripFilename(path);
    if (parent == path) return E_FAIL;  // a root that is not a folder
    const HRESULT parentResult = CreatePathHierarchy(parent, attributes);
    if (FAILED(parentResult) && parentResult != PathError_NoPath) return parentResult;
    if (::mkdir(WideToUtf8(path).c_str(), 0777) == 0) return S_OK;
    const int error = errno;
    ZRWinApi::SetLastErrorFromErrno(error);
    return error == EEXIST ? S_OK : E_FAIL;
}

bool CPathUtils::DirectoryExists(const std::wstring& path)
{
    struct stat info;
    return !path.empty() && ::stat(WideToUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace ZRUtils
