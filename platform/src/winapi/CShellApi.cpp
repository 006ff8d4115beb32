// Special folders on Linux (see IShellApi.h for the mapping).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/utils/MachineProblem.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IShellApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"
#include "winapi/registry/LockedFile.h"

namespace ZRWinApi {
namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? home : "/";
}

std::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    return HomeFolder() + fallbackUnderHome;
}

// A system folder (/var/lib, /var/cache) serves as the common one when QM's
// folder there is ours to write (existing or creatable).
bool CommonQmFolderUsable(const std::string& system)
{
    if (::access((system + "/QM").c_str(), W_OK | X_OK) == 0) return true;
    return errno == ENOENT && ::access(system.c_str(), W_OK | X_OK) == 0;
}

struct Folder {
    std::string path;
    bool personal;  // the user's own: always there, as on Windows
};

Folder CommonFolder(const char* system, const char* variable, const char* fallbackUnderHome)
{
    const char* own = std::getenv("TESSFOLD_DATA_DIR");
    if (own && own[0] == '/') return {own, true};
    if (CommonQmFolderUsable(system)) return {system, false};
    return {XdgFolder(variable, fallbackUnderHome), true};
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

class CShellApi : public IShellApi {
public:
    constexpr CShellApi() = default;

    HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) override
    {
        if (!path) return E_INVALIDARG;
        path[0] = L'\0';
        Folder result;
        switch (folder & ~CSIDL_FLAG_CREATE) {
        case CSIDL_COMMON_APPDATA: result = CommonFolder("/var/lib", "XDG_DATA_HOME", "/.local/share"); break;
        case CSIDL_COMMON_CACHE: result = CommonFolder("/var/cache", "XDG_CACHE_HOME", "/.cache"); break;
        case CSIDL_LOCAL_APPDATA: result = {XdgFolder("XDG_DATA_HOME", "/.local/share"), true}; break;
        case CSIDL_APPDATA: result = {XdgFolder("XDG_CONFIG_HOME", "/.config"), true}; break;
        default: return E_INVALIDARG;
        }
        result.path = WithoutTrailingSlashes(std::move(result.path));
        struct stat info {};
        if (::stat(result.path.c_str(), &info) != 0) {
            // Windows makes a user's folders with the profile; here they are
            // made on first use, private as the base-directory rules ask.
            if (!(folder & CSIDL_FLAG_CREATE) && !result.personal) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            if (const DWORD error = Files::CreateFolders(result.path, result.personal ? 0700 : 0755);
                error != ERROR_SUCCESS) {
                const int cause = errno;
                // Each printer is read through its document cache, which is
                // this folder too when the data folder is configured.
                const bool holdsCache =
                    (folder & ~CSIDL_FLAG_CREATE) == CSIDL_COMMON_CACHE ||
                    result.path ==
                        WithoutTrailingSlashes(CommonFolder("/var/cache", "XDG_CACHE_HOME", "/.cache").path);
                // The data folder holds the network printers' records.
                const bool holdsData = (folder & ~CSIDL_FLAG_CREATE) == CSIDL_COMMON_APPDATA;
                ZRUtils::ReportMachineProblem(
                    "folder " + result.path + " cannot be made (" + std::strerror(cause) + "): " +
                    (holdsCache  ? "printers cannot be read or updated until it can be made (they show as not "
                                   "applicable)"
                     : holdsData ? "the program works without its data folder: network printer records are not "
                                   "kept, so a network printer cannot be installed"
                                 : "the program works without its data folder") +
                    " (check HOME and the XDG_ folders)");
                return HRESULT_FROM_WIN32(error);
            }
        }
        const std::wstring wide = ZRUtils::Utf8ToWide(result.path);
        if (wide.size() >= static_cast<size_t>(MAX_PATH)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        wide.copy(path, wide.size());
        path[wide.size()] = L'\0';
        return S_OK;
    }
};

namespace {
constinit CShellApi s_shellApi;
}

IShellApi* g_pShellApi = &s_shellApi;

}  // namespace ZRWinApi
