// Special folders on Linux (see IShellApi.h for the mapping).
#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/IShellApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/Win32Error.h"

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

// /var/lib serves as the common folder when QM's folder there is ours to
// write (existing or creatable).
bool CommonQmFolderUsable()
{
    if (::access("/var/lib/QM", W_OK | X_OK) == 0) return true;
    return errno == ENOENT && ::access("/var/lib", W_OK | X_OK) == 0;
}

bool CreateFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

class CShellApi : public IShellApi {
public:
    constexpr CShellApi() = default;

    HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) override
    {
        if (!path) return E_INVALIDARG;
        path[0] = L'\0';
        std::string result;
        switch (folder & ~CSIDL_FLAG_CREATE) {
        case CSIDL_COMMON_APPDATA:
            result = CommonQmFolderUsable() ? "/var/lib" : XdgFolder("XDG_DATA_HOME", "/.local/share");
            break;
        case CSIDL_LOCAL_APPDATA: result = XdgFolder("XDG_DATA_HOME", "/.local/share"); break;
        case CSIDL_APPDATA: result = XdgFolder("XDG_CONFIG_HOME", "/.config"); break;
        default: return E_INVALIDARG;
        }
        while (result.size() > 1 && result.back() == '/') result.pop_back();
        struct stat info {};
        if (::stat(result.c_str(), &info) != 0) {
            if (!(folder & CSIDL_FLAG_CREATE)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            if (!CreateFolders(result)) return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
        }
        const std::wstring wide = ZRUtils::Utf8ToWide(result);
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
