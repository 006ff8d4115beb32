// The shell facade, reached through ZRWinApi::g_pShellApi.
#pragma once

#include "platform/WinTypes.h"

constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
// Not a Windows folder: where a cache belongs on Linux.
constexpr int CSIDL_COMMON_CACHE = 0x00F0;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

namespace ZRWinApi {

class IShellApi {
public:
    virtual ~IShellApi() = default;

    // Folders on Linux:
    //   CSIDL_COMMON_APPDATA: /var/lib when the program may write /var/lib/QM
    //                         (existing or creatable), else $XDG_DATA_HOME
    //                         (default ~/.local/share)
    //   CSIDL_COMMON_CACHE:   /var/cache when the program may write
    //                         /var/cache/QM, else $XDG_CACHE_HOME (default
    //                         ~/.cache)
    //   CSIDL_LOCAL_APPDATA:  $XDG_DATA_HOME
    //   CSIDL_APPDATA:        $XDG_CONFIG_HOME (default ~/.config)
    // $TESSFOLD_DATA_DIR (absolute) replaces both common folders (tests and
    // the demo keep out of /var that way). A user's folder ($XDG_..., or
    // $TESSFOLD_DATA_DIR) is created (0700) when missing, as Windows always
    // has them; a system folder only with CSIDL_FLAG_CREATE. The path (at
    // most MAX_PATH characters with its terminator) has no trailing "/".
    // S_OK, E_INVALIDARG for another folder, or the failure as HRESULT.
    virtual HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path) = 0;
};

extern IShellApi* g_pShellApi;

class CShellApiWrapper : public IShellApi {
public:
    explicit CShellApiWrapper(IShellApi* target = g_pShellApi) : m_target(target) {}

    HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path) override
    {
        return m_target->SHGetFolderPathW(owner, folder, token, flags, path);
    }

private:
    IShellApi* m_target;
};

}  // namespace ZRWinApi
